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
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { removeOnExit } from "./children.mjs";
import { startDisplay } from "./display.mjs";
import { BackendDouble } from "./double.mjs";
import { ProgramInstance } from "./program.mjs";
import { missingForOutputs, startWeston } from "./weston.mjs";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const program = process.env.BRENVIK_POS || join(root, "build/src/brenvik-pos");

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

export class Harness {
  constructor(name, tmp, display, double) {
    this.name = name;
    this.tmp = tmp;
    this.display = display;
    this.double = double;
    this.screenshotDir = join(process.env.BRENVIK_TEST_OUTPUT || join(root, "build/test-output"), name);
    /** @type {ProgramInstance[]} */
    this.programs = [];
  }

  /** @param {string} name  @param {{ doubleArgs?: string[], outputs?: number }} [o] */
  static async open(name, o = {}) {
    const tmp = mkdtempSync(join(tmpdir(), `brenvik-screens-${name}-`));
    removeOnExit(tmp);
    const display = (o.outputs ?? 1) > 1 ? await startWeston(tmp, { outputs: o.outputs }) : await startDisplay(tmp);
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
   * Starts an instance of the program with folders of its own under `name`.
   * @param {string} name  @param {{ env?: Record<string, string>, args?: string[] }} [o]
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
    return instance;
  }

  async close() {
    await Promise.allSettled(this.programs.map((p) => p.stop()));
    await this.double.stop();
    await this.display.stop();
    rmSync(this.tmp, { recursive: true, force: true });
  }
}
