import { expect, it } from "vitest";
import { latestAsk } from "../../src/catalogue/latestAsk";

it("runs an ask at once when idle, one at a time, and of those made meanwhile only the newest", async () => {
  const run = latestAsk();
  const started: string[] = [];
  const done: Record<string, () => void> = {};
  const ask = (name: string, fail = false) => () => {
    started.push(name);
    return new Promise<void>((resolve, reject) => (done[name] = () => (fail ? reject(new Error(name)) : resolve())));
  };
  run(ask("c", true));
  run(ask("co"));
  run(ask("cof"));
  expect(started).toEqual(["c"]);
  done.c!(); // a failed read still lets the next one run
  await new Promise((r) => setTimeout(r, 0));
  expect(started).toEqual(["c", "cof"]);
  done.cof!();
  await new Promise((r) => setTimeout(r, 0));
  run(ask("coffee"));
  expect(started).toEqual(["c", "cof", "coffee"]);
});
