import { expect, it } from "vitest";
import { keyedAsk, latestAsk } from "../../src/catalogue/latestAsk";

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

it("keyed reads: the key already wanted is not read again, and only the newest key's answer or failure is taken", async () => {
  const reads = keyedAsk();
  const started: string[] = [];
  const taken: string[] = [];
  const done: Record<string, (fail?: boolean) => void> = {};
  const ask = (key: string) =>
    reads.ask(
      key,
      () => (started.push(key), new Promise<string>((resolve, reject) => (done[key] = (fail) => (fail ? reject(new Error(key)) : resolve(key))))),
      (answer) => taken.push(answer),
      (e) => taken.push(`failed ${(e as Error).message}`),
    );
  const settle = () => new Promise((r) => setTimeout(r, 0));
  ask("c"); // at the key's event
  ask("c"); // the screen's own read after drawing
  ask("co");
  ask("co");
  expect(started).toEqual(["c"]);
  done.c!();
  await settle();
  expect([started, taken]).toEqual([["c", "co"], []]); // "c" answered after "co" was asked for: dropped
  ask("cof");
  done.co!(true);
  await settle();
  expect([started, taken]).toEqual([["c", "co", "cof"], []]); // a stale failure is not shown either
  done.cof!();
  await settle();
  expect(taken).toEqual(["cof"]);
  ask("coff");
  reads.drop(); // the screen closed
  done.coff!();
  await settle();
  expect(taken).toEqual(["cof"]);
});
