// Several monitors for a screen test: a Weston compositor nested in a private Xvfb (Xvfb alone has
// one monitor), each of its outputs a window of that X server. The program runs as a Wayland client
// of it; Weston's screenshooter (open to any client with the debug protocol on) takes a picture of
// every output at once, cut here into one picture per output.
//
//   const weston = await startWeston(tmp, { outputs: 2 });
//   spawn(program, { env: { ...process.env, ...weston.env } });
//   await weston.screenshotOutputs(dir, "opened");        // dir/opened-output-1.png, -output-2.png
//   await weston.drag({ x: 512, y: 384 }, { x: 1023, y: 384 });   // a window over the edge onto the second output
//   await weston.stop();
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import pngjs from "pngjs";
import { startChild, waitFor } from "./children.mjs";
import { startDisplay } from "./display.mjs";

const { PNG } = pngjs;
const run = promisify(execFile);

// The desktop's own colour, so that a picture tells the empty desktop from a window at a glance.
export const desktopRgb = [0x3c, 0x46, 0x56];

// No panel (outputs are all window area), no animations (a window is where it will stay as soon
// as it is mapped), no screen lock or blanking during a slow test.
const config = `[core]
idle-time=0
[shell]
background-color=0xff${desktopRgb.map((c) => c.toString(16).padStart(2, "0")).join("")}
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none
`;

const onPath = (tool) => (process.env.PATH ?? "").split(":").some((d) => d && existsSync(join(d, tool)));

/** Why a test with several monitors cannot run here, or null when it can. */
export function missingForOutputs() {
  for (const tool of ["weston", "weston-screenshooter", "Xvfb", "xdotool"])
    if (!onPath(tool)) return `${tool} is not installed (several monitors come from Weston nested in Xvfb)`;
  return null;
}

/**
 * @typedef {{ name: string, x: number, y: number, width: number, height: number, window: string }} Output
 *   an output of the compositor: its place in the compositor's space, and the X window that shows it
 */

export class Weston {
  /**
   * @param {string} dir  @param {{ display: string, stop: () => Promise<void> }} x
   * @param {import("./children.mjs").Child} child  @param {string} socket  @param {Output[]} outputs
   */
  constructor(dir, x, child, socket, outputs) {
    this.dir = dir;
    this.x = x;
    this.child = child;
    this.socket = socket;
    this.outputs = outputs;
    this.shots = 0;
  }

  /**
   * What a program needs in its environment to be a client of this compositor. The path is
   * absolute because each program has a runtime folder of its own.
   */
  get env() {
    return { GDK_BACKEND: "wayland", WAYLAND_DISPLAY: this.socket, DISPLAY: undefined };
  }

  /** The output that contains the compositor point (x, y), or undefined. */
  outputAt(x, y) {
    return this.outputs.find((o) => x >= o.x && x < o.x + o.width && y >= o.y && y < o.y + o.height);
  }

  /**
   * One picture of all outputs, as the screenshooter saves it, decoded.
   * @returns {Promise<import("pngjs").PNG>}
   */
  async screenshot() {
    const into = join(this.dir, `shot-${++this.shots}`);
    mkdirSync(into);
    // It saves into its working folder under a dated name, and ends once the file is written.
    await run("weston-screenshooter", [], { cwd: into, env: { ...process.env, WAYLAND_DISPLAY: this.socket }, timeout: 30000 });
    const files = readdirSync(into).filter((f) => f.endsWith(".png"));
    if (files.length !== 1) throw new Error(`the screenshooter left ${files.length} pictures`);
    const png = PNG.sync.read(readFileSync(join(into, files[0])));
    rmSync(into, { recursive: true, force: true });
    return png;
  }

  /**
   * Saves a picture of each output as <dir>/<name>-output-<n>.png (n from 1, in output order) and
   * returns them, decoded, with their paths.
   * @returns {Promise<{ output: Output, file: string, png: import("pngjs").PNG }[]>}
   */
  async screenshotOutputs(dir, name) {
    mkdirSync(dir, { recursive: true });
    const all = await this.screenshot();
    const left = Math.min(...this.outputs.map((o) => o.x));
    const top = Math.min(...this.outputs.map((o) => o.y));
    return this.outputs.map((output, i) => {
      const png = new PNG({ width: output.width, height: output.height });
      PNG.bitblt(all, png, output.x - left, output.y - top, output.width, output.height, 0, 0);
      const file = join(dir, `${name}-output-${i + 1}.png`);
      writeFileSync(file, PNG.sync.write(png));
      return { output, file, png };
    });
  }

  /**
   * Takes pictures of the outputs (as `screenshotOutputs`) until `check(shots)` holds, for what a
   * page shows only once its web view has painted; the last pictures stay saved either way.
   * @param {(shots: { output: Output, file: string, png: import("pngjs").PNG }[]) => boolean} check
   */
  async waitForOutputs(dir, name, what, check, timeoutMs = 60000) {
    let shots = [];
    try {
      await waitFor(what, async () => check((shots = await this.screenshotOutputs(dir, name))), timeoutMs);
    } catch (e) {
      throw new Error(`${e instanceof Error ? e.message : e} (pictures: ${shots.map((s) => s.file).join(", ")})`);
    }
    return shots;
  }

  /** Where the pointer is, in compositor points. */
  async pointer() {
    const { stdout } = await run("xdotool", ["getmouselocation", "--shell"], { env: { ...process.env, DISPLAY: this.x.display }, timeout: 30000 });
    const at = Object.fromEntries(stdout.trim().split("\n").map((line) => line.split("=")));
    return { x: Number(at.X), y: Number(at.Y) };
  }

  /**
   * Puts the pointer at `p` (compositor points) and answers once it is there. Not `mousemove --sync`:
   * that waits for the pointer to leave where it stood, which a move to where it already is never
   * does, so xdotool gives up only after 500 polls (15 s on a quiet machine, past its 30 s limit on a
   * loaded one). The move is sent again while the pointer is not there: one the compositor still
   * holds to an output after a drag gets there once the compositor has let go.
   */
  async pointTo(p, timeoutMs = 60000) {
    await waitFor(`the pointer at ${p.x},${p.y}`, async () => {
      const at = await this.pointer();
      if (at.x === p.x && at.y === p.y) return true;
      await this.xdotool(["mousemove", String(p.x), String(p.y)]);
      return false;
    }, timeoutMs);
  }

  /**
   * Presses the first button at `from` and lets go at `to`, with the window-move modifier held (the
   * compositor's Super-and-drag move, compositor points), each move made once the last has landed.
   * With `arrived` (what shows the window where it was dropped), waits for it, up to `waitMs`, and
   * drags again when the compositor left the window where it was; the last try's wait fails with
   * `what`.
   *
   * Both points lie on one output: once Weston has taken a press it holds the pointer to that
   * output's window until the button goes up, so a window goes onto the next output by a drag to
   * the edge, from where it reaches over (the shell counts a window on the output it entered last).
   * @param {{ x: number, y: number }} from  @param {{ x: number, y: number }} to
   * @param {{ arrived?: () => Promise<unknown>, what?: string, tries?: number, waitMs?: number }} [options]
   */
  async drag(from, to, { arrived, what = "the dragged window where it was dropped", tries = 3, waitMs = 30000 } = {}) {
    const output = this.outputAt(from.x, from.y);
    if (!output || output !== this.outputAt(to.x, to.y))
      throw new Error(`a drag from ${from.x},${from.y} to ${to.x},${to.y} leaves its output, which the compositor does not let the pointer do`);
    for (let attempt = 1; ; attempt++) {
      await this.pointTo(from);
      await this.xdotool(["keydown", "super", "mousedown", "1"]);
      try {
        await this.pointTo({ x: (from.x + to.x) >> 1, y: (from.y + to.y) >> 1 });
        await this.pointTo(to);
      } finally {
        // Never left held, however the moves ended: a held Super would turn later clicks into moves.
        await this.xdotool(["mouseup", "1", "keyup", "super"]);
      }
      if (!arrived) return;
      try {
        return await waitFor(what, arrived, waitMs);
      } catch (e) {
        if (attempt >= tries) throw e;
      }
    }
  }

  async xdotool(args) {
    await run("xdotool", args, { env: { ...process.env, DISPLAY: this.x.display }, timeout: 30000 });
  }

  async stop() {
    await this.child.stop();
    await this.x.stop();
  }
}

/**
 * Starts Weston with `outputs` outputs of `width` x `height` side by side, nested in a private Xvfb,
 * and waits until its desktop is drawn on every output.
 * @returns {Promise<Weston>}
 */
export async function startWeston(tmp, { outputs = 2, width = 1024, height = 768 } = {}) {
  const dir = mkdtempSync(join(tmp, "weston-"));
  writeFileSync(join(dir, "weston.ini"), config);
  const x = await startDisplay(dir, { width: outputs * width, height, useGiven: false });
  const log = join(dir, "weston.log");
  const socket = join(dir, "wayland-0");
  // The pixman renderer: software GL would cost a loaded machine far more for the same pictures.
  const child = startChild(
    "weston",
    [`--config=${join(dir, "weston.ini")}`, "--backend=x11-backend.so", "--use-pixman", `--output-count=${outputs}`,
      `--width=${width}`, `--height=${height}`, "--socket=wayland-0", "--idle-time=0", "--debug"],
    { env: { ...process.env, DISPLAY: x.display, XDG_RUNTIME_DIR: dir, WAYLAND_DISPLAY: undefined }, output: log },
  );
  const weston = new Weston(dir, x, child, socket, []);
  const logText = () => (existsSync(log) ? readFileSync(log, "utf8") : "");
  try {
    // Each output's X window is named in the log before the output is enabled.
    const windows = await waitFor("Weston's outputs", () => {
      if (child.ended) throw new Error(`weston ended:\n${logText()}`);
      const ids = [...logText().matchAll(/x11 output \d+x\d+, window id (\d+)/g)].map((m) => m[1]);
      return ids.length === outputs && existsSync(socket) ? ids : null;
    }, 60000);
    // Without a window manager every output window stands at the X screen's corner, the last one
    // on top; laid out as the compositor lays its outputs, an X pointer point is a compositor point.
    weston.outputs = windows.map((window, i) => ({ name: `screen${i}`, x: i * width, y: 0, width, height, window }));
    for (const o of weston.outputs) await weston.xdotool(["windowmove", "--sync", o.window, String(o.x), String(o.y)]);
    // A compositor that has just made its socket may not answer the screenshooter yet.
    let lastError = "";
    await waitFor("Weston's desktop on every output", async () => {
      const all = await weston.screenshot().catch((e) => void (lastError = String(e?.message ?? e)));
      return all && weston.outputs.every((o) => sameRgb(pixel(all, o.x + o.width - 1, o.y + o.height - 1), desktopRgb));
    }, 60000).catch((e) => {
      throw new Error(`${e.message}${lastError && ` (screenshooter: ${lastError})`}\n${logText()}`);
    });
  } catch (e) {
    await weston.stop();
    throw e;
  }
  return weston;
}

/** The [r, g, b] of a decoded picture at (x, y). */
export function pixel(png, x, y) {
  const i = (y * png.width + x) * 4;
  return [png.data[i], png.data[i + 1], png.data[i + 2]];
}

export function sameRgb(a, b, tolerance = 2) {
  return a.every((c, i) => Math.abs(c - b[i]) <= tolerance);
}

/** The share (0..1) of a picture's pixels that have the colour `rgb`. */
export function shareOf(png, rgb) {
  let n = 0;
  for (let i = 0; i < png.data.length; i += 4)
    if (sameRgb([png.data[i], png.data[i + 1], png.data[i + 2]], rgb)) ++n;
  return n / (png.width * png.height);
}

/** A PNG file, decoded. */
export function readPng(file) {
  return PNG.sync.read(readFileSync(file));
}

/** The share (0..1) of pixels two pictures of one size have alike; 0 when their sizes differ. */
export function likeness(a, b, tolerance = 8) {
  if (a.width !== b.width || a.height !== b.height) return 0;
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4)
    if (Math.abs(a.data[i] - b.data[i]) <= tolerance && Math.abs(a.data[i + 1] - b.data[i + 1]) <= tolerance &&
        Math.abs(a.data[i + 2] - b.data[i + 2]) <= tolerance) ++n;
  return n / (a.width * a.height);
}
