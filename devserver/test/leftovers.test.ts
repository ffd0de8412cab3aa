// A test file's process that the runner ends (SIGTERM, when the file runs out of time) takes with it
// the doubles its tests started and the folders they made.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { test } from "node:test";

const HELPERS = new URL("./helpers.js", import.meta.url).href;

const alive = (pid: number) => {
  try {
  process.kill(pid, 0);
  return true;
  } catch {
  return false;
  }
};

async function gone(pid: number): Promise<boolean> {
  for (let i = 0; i < 100 && alive(pid); i++) await new Promise((r) => setTimeout(r, 50));
  return !alive(pid);
}

test("a test process ended by the runner leaves no double and no folder behind", async () => {
  const script = `
    const { launch, tempDir } = await import(${JSON.stringify(HELPERS)});
    const dir = tempDir("leftover-");
    const { child } = await launch(["--port", "0", "--ping-interval-ms", "0", "--data-dir", dir + "/shop"]);
    console.log(JSON.stringify({ pid: child.pid, dir }));
  `;
  const file = spawn(process.execPath, ["--input-type=module", "-e", script], { stdio: ["ignore", "pipe", "inherit"] });
  const started = await new Promise<{ pid: number; dir: string }>((resolve, reject) => {
    let out = "";
    file.stdout!.on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve(JSON.parse(out));
    });
    file.once("exit", (code) => reject(new Error(`the test process ended first: ${code}`)));
  });
  const double = started.pid;
  try {
    assert.ok(alive(double) && existsSync(started.dir + "/shop"));
    file.kill("SIGTERM");
    await new Promise((r) => file.once("exit", r));
    assert.ok(await gone(double), "the double outlived the test process");
    assert.equal(existsSync(started.dir), false, "the folder outlived the test process");
  } finally {
    if (alive(double)) process.kill(double, "SIGKILL");
  }
});
