// What one screen-test file shares: a temporary folder, the X display, one backend double, and the
// program instances it starts; `close` stops all of them whatever state they are in.
//
//   const h = await Harness.open("first-start");
//   const till = await h.startProgram("till");
//   ...
//   await h.close();
//
// BRENVIK_POS names the program (default build/src/brenvik-pos); screenshots go to
// BRENVIK_TEST_OUTPUT (default build/test-output) under the file's name. With `{ outputs: 2 }` the
// display is a Weston with that many monitors (weston.mjs) and the programs are its Wayland clients.
// `{ screen: { width, height } }` sizes the private X screen (1280x800 unless told), and
// `startProgram(name, { size: { width, height } })` gives a program's page that size from its start:
// the layouts are looked at in the window sizes shops use, 1024x768 among them.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach } from "node:test";
import { removeOnExit } from "./children.mjs";
import { startDisplay } from "./display.mjs";
import { BackendDouble } from "./double.mjs";
import { keepEvidence } from "./evidence.mjs";
import { ProgramInstance } from "./program.mjs";
import { missingForOutputs, startWeston } from "./weston.mjs";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const program = process.env.BRENVIK_POS || join(root, "build/src/brenvik-pos");

/**
 * For a program started with `startProgram(name, { env: PERSON_RENDERING })`: the web view draws as it
 * does for a person at a computer without a GPU (on the CPU, without the engine's compositor), where
 * an automation start otherwise keeps the compositor (over software GL here) so that screenshots
 * complete. The benches time what a person sees with it; a screenshot may never finish under it.
 */
export const PERSON_RENDERING = Object.freeze({ WEBKIT_DISABLE_DMABUF_RENDERER: "1", WEBKIT_DISABLE_COMPOSITING_MODE: "1" });

/**
 * Why screen tests cannot run here, or null when they can.
 * @param {{ outputs?: number }} [o]  a test that needs several monitors
 */
export function missingForScreens(o = {}) {
  if (!existsSync(program)) return `the program is not built (${program})`;
  if (!existsSync(join(root, "devserver/dist/main.js"))) return "the backend double is not built";
  if (!existsSync(join(root, "out/app-context.json"))) return "the web application is not built";
  for (const tool of ["WebKitWebDriver", "Xvfb"])
    if (!(process.env.PATH ?? "").split(":").some((d) => existsSync(join(d, tool)))) return `${tool} is not installed`;
  return (o.outputs ?? 1) > 1 ? missingForOutputs() : null;
}

/** Harnesses open now, with how many of their tests have ended. */
const open = new Set();

// A test that failed keeps what each open program shows at that moment (lib/evidence.mjs), before
// the next test or the road's close changes it. Only in a road's process: a hook made in any other
// that loads this file (run_screens.sh asks it what is missing) would start the test runner there.
if (process.env.NODE_TEST_CONTEXT || /\.test\.m?js$/.test(process.argv[1] ?? ""))
  afterEach(async (t) => {
    for (const h of open) {
      h.testsEnded += 1;
      if (t.passed === false) await keepEvidence(h.screenshotDir, h.programs, `the test "${t.name}" failed`).catch(() => {});
    }
  });

export class Harness {
  constructor(name, tmp, display, double) {
    this.name = name;
    this.tmp = tmp;
    this.display = display;
    this.double = double;
    this.screenshotDir = join(process.env.BRENVIK_TEST_OUTPUT || join(root, "build/test-output"), name);
    /** @type {ProgramInstance[]} */
    this.programs = [];
    this.testsEnded = 0;
    open.add(this);
  }

  /**
   * @param {string} name
   * @param {{ doubleArgs?: string[], outputs?: number, screen?: { width: number, height: number } }} [o]
   */
  static async open(name, o = {}) {
    const tmp = mkdtempSync(join(tmpdir(), `brenvik-screens-${name}-`));
    removeOnExit(tmp);
    const display = (o.outputs ?? 1) > 1 ? await startWeston(tmp, { outputs: o.outputs }) : await startDisplay(tmp, o.screen);
    let double;
    try {
      double = await BackendDouble.start(root, tmp, o.doubleArgs);
    } catch (e) {
      await display.stop();
      throw e;
    }
    return new Harness(name, tmp, display, double);
  }

  /**
   * Starts an instance of the program with folders of its own under `name`; with `size`, its page
   * is made that size before anything else happens in it.
   * @param {string} name
   * @param {{ env?: Record<string, string>, args?: string[], size?: { width: number, height: number } }} [o]
   */
  async startProgram(name, o = {}) {
    const instance = await ProgramInstance.start({
      program,
      name,
      tmp: this.tmp,
      display: this.display.display,
      apiBase: this.double.base,
      screenshotDir: this.screenshotDir,
      ...o,
      env: { ...this.display.env, ...o.env },
    });
    this.programs.push(instance);
    if (o.size) await instance.resize(o.size.width, o.size.height);
    return instance;
  }

  async close() {
    open.delete(this);
    // No test ended since the open: a hook before them failed (the runner reports that failure only
    // after this close). What the programs show is kept, and dropped again if the road passes.
    if (this.testsEnded === 0 && this.programs.length > 0)
      await keepEvidence(this.screenshotDir, this.programs, "a hook before the tests failed, or no test ran", { tentative: true }).catch(() => {});
    await Promise.allSettled(this.programs.map((p) => p.stop()));
    await this.double.stop();
    await this.display.stop();
    rmSync(this.tmp, { recursive: true, force: true });
  }
}
