// A road's own X display outlives each program it shows. One that leaves the display empty (killed, or
// ended, before the next is started) must not make the server start over: a program connecting while
// it does has its connection closed and ends with "cannot open the display", which a loaded machine
// makes likely. What the last program left on the screen is still there when the next one looks.
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { expect, it } from "vitest";

const DISPLAY = resolve(__dirname, "../../e2e/lib/display.mjs");
const onPath = (tool: string) => (process.env.PATH ?? "").split(":").some((d) => d && existsSync(join(d, tool)));

it.skipIf(!onPath("Xvfb") || !onPath("xprop"))("what the last program left on the display is there for the next", async () => {
  // In a process of its own, as a road starts its display: each xprop is a program that comes and goes,
  // alone on the display.
  const script = `
    import { execFileSync } from "node:child_process";
    import { mkdtempSync, rmSync } from "node:fs";
    import { tmpdir } from "node:os";
    import { join } from "node:path";
    import { startDisplay } from ${JSON.stringify(DISPLAY)};
    const tmp = mkdtempSync(join(tmpdir(), "road-display-"));
    const display = await startDisplay(tmp, { useGiven: false });
    const xprop = (...args) => {
      try {
        return execFileSync("xprop", ["-display", display.display, "-root", ...args], { encoding: "utf8", stdio: "pipe" }).trim();
      } catch (e) {
        return String(e.stderr || e.message).trim();
      }
    };
    const seen = [xprop("-f", "BRENVIK_ROAD", "8s", "-set", "BRENVIK_ROAD", "left by the last program")];
    for (let i = 0; i < 3; i++) seen.push(xprop("BRENVIK_ROAD"));
    await display.stop();
    rmSync(tmp, { recursive: true, force: true });
    console.log(JSON.stringify(seen));
  `;
  const { stdout } = await promisify(execFile)(process.execPath, ["--input-type=module", "-e", script], { encoding: "utf8" });
  expect(JSON.parse(stdout.trim().split("\n").pop()!)).toEqual(["", ...Array(3).fill('BRENVIK_ROAD(STRING) = "left by the last program"')]);
}, 60000);
