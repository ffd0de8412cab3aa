import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { launch, tempDir } from "./helpers.js";

const TINY = fileURLToPath(new URL("../../test/fixtures/tiny-seed.json", import.meta.url));

test("starts on a free port with a seed file, serves it, and stops on SIGTERM", async () => {
  const { child, url } = await launch(["--port", "0", "--seed", TINY]);
  try {
    assert.equal((await fetch(url + "/healthz")).status, 200);
    const signIn = await (await fetch(url + "/__control/dev-sign-in", { method: "POST" })).json();
    assert.equal(signIn.user.id, "u-1");
    const shop = signIn.shops[0];
    const info = await (await fetch(`${url}/v1/shops/${shop}/sync/info`, { headers: { Authorization: `Bearer ${signIn.access_token}` } })).json();
    assert.equal(info.current_lsn, "0/20");
    assert.equal(info.tables.find((t: any) => t.name === "widgets").row_count, 2);
  } finally {
    const exited = new Promise((r) => child.once("exit", r));
    child.kill("SIGTERM");
    assert.equal(await exited, 0);
  }
});

test("refuses bad arguments and unreadable seeds with a message", async () => {
  const dir = tempDir("devserver-");
  const badSeed = join(dir, "bad.json");
  writeFileSync(badSeed, JSON.stringify({ tables: { inventory: [{ id: "x", colour: "red" }] } }));
  const cases: Array<[string[], RegExp]> = [
    [["--port", "http"], /bad port/],
    [["--frobnicate"], /unknown argument/],
    [["--port", "0", "--seed", badSeed], /unknown columns colour/],
    [["--port", "0", "--seed", join(dir, "missing.json")], /ENOENT/],
  ];
  await Promise.all(
    cases.map(([args, message]) => assert.rejects(launch(args), (e: any) => e.code !== 0 && message.test(e.stderr), args.join(" "))),
  );
});
