// One instance of the real program, driven through WebKitWebDriver. Each instance has its own
// driver (the driver hands its environment to the program it starts), and its own data, cache and
// runtime folders, so the single-instance guard keeps two instances apart.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import webdriver from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";
import { listeningPort, startChild, waitFor } from "./children.mjs";
import { noteScreenshot } from "./evidence.mjs";
import "./pageFinds.mjs";

const { By, until, WebDriver, Capabilities } = webdriver;

function withTimeout(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

export class ProgramInstance {
  /**
   * @param {string} name
   * @param {import("selenium-webdriver").WebDriver} driver
   * @param {import("./children.mjs").Child} service
   * @param {{ dataDir: string, cacheDir: string, runtimeDir: string, screenshotDir: string }} dirs
   */
  constructor(name, driver, service, dirs) {
    this.name = name;
    this.driver = driver;
    this.service = service;
    Object.assign(this, dirs);
    /** @type {Map<string, string>} window label -> driver handle */
    this.handles = new Map();
  }

  /**
   * Starts the program under a fresh driver session and waits for its till window.
   * @param {{ program: string, name: string, tmp: string, display: string, apiBase: string,
   *           screenshotDir: string, env?: Record<string, string>, args?: string[] }} o
   */
  static async start(o) {
    const home = join(o.tmp, o.name);
    const dirs = {
      dataDir: join(home, "data"),
      cacheDir: join(home, "cache"),
      runtimeDir: join(home, "run"),
      screenshotDir: o.screenshotDir,
    };
    for (const d of [dirs.dataDir, dirs.cacheDir, dirs.runtimeDir, join(home, "xdg")]) mkdirSync(d, { recursive: true, mode: 0o700 });
    mkdirSync(o.screenshotDir, { recursive: true });
    const env = {
      ...process.env,
      DISPLAY: o.display,
      BRENVIK_DATA_DIR: dirs.dataDir,
      BRENVIK_CACHE_DIR: dirs.cacheDir,
      XDG_RUNTIME_DIR: dirs.runtimeDir,
      XDG_DATA_HOME: join(home, "xdg/data"),
      XDG_CACHE_HOME: join(home, "xdg/cache"),
      XDG_CONFIG_HOME: join(home, "xdg/config"),
      BRENVIK_API_BASE: o.apiBase,
      ...o.env,
    };
    // The driver takes the port the system gives it (a port looked up and let go beforehand may be
    // another test's server's by then); it says which on no output, so it is read from its socket.
    const service = startChild("WebKitWebDriver", ["--port=0", "--host=local"], {
      env,
      output: join(home, "program.log"),
    });
    let url = "";
    let driver;
    try {
      await waitFor("WebKitWebDriver to answer", async () => {
        if (service.ended) throw new Error("WebKitWebDriver ended");
        const port = listeningPort(service.pid);
        if (!port) return false;
        url = `http://127.0.0.1:${port}`;
        return fetch(`${url}/status`).then((r) => r.ok, () => false);
      }, 15000);
      const caps = new Capabilities();
      // The driver passes only these arguments; the program accepts a session only with the flag.
      caps.set("webkitgtk:browserOptions", { binary: o.program, args: ["--automation", ...(o.args ?? [])] });
      const executor = new http.Executor(new http.HttpClient(url));
      // A program that never answers the driver leaves the session request waiting for ever.
      driver = WebDriver.createSession(executor, caps);
      await withTimeout(driver.getSession(), 120000, "the automation session");
    } catch (e) {
      await service.stop();
      throw new Error(`no automation session with ${o.program}: ${e instanceof Error ? e.message : e}\n${ProgramInstance.tail(service.output)}`);
    }
    const instance = new ProgramInstance(o.name, driver, service, dirs);
    await instance.useWindow("main");
    return instance;
  }

  static tail(file, lines = 30) {
    try {
      return readFileSync(file, "utf8").split("\n").slice(-lines).join("\n");
    } catch {
      return "";
    }
  }

  /** The last lines of what the program and its driver printed. */
  output(lines = 30) {
    return ProgramInstance.tail(this.service.output, lines);
  }

  /**
   * Makes the window with `label` (as the program names it: "main", "customer-display", ...) the
   * one the driver talks to, waiting for it to open. A window closed and opened again under the
   * same label is found again.
   */
  async useWindow(label, timeoutMs = 30000) {
    const known = this.handles.get(label);
    const open = await this.driver.getAllWindowHandles();
    if (known && open.includes(known)) return this.driver.switchTo().window(known);
    for (const [l, h] of this.handles) if (!open.includes(h)) this.handles.delete(l);
    const handle = await waitFor(`the window ${label}`, async () => {
      for (const h of await this.driver.getAllWindowHandles()) {
        if ([...this.handles.values()].includes(h)) continue;
        await this.driver.switchTo().window(h);
        const found = await this.driver.executeScript("return window.__BRENVIK__ && window.__BRENVIK__.label");
        if (found) this.handles.set(String(found), h);
        if (found === label) return h;
      }
      return null;
    }, timeoutMs);
    return this.driver.switchTo().window(handle);
  }

  /**
   * Makes the current window's page `width` x `height` CSS pixels and waits until the page has
   * taken the size. A window manager's frame, where there is one, is added to the window around it,
   * so that a layout is looked at in exactly the size asked for.
   */
  async resize(width, height, timeoutMs = 10000) {
    const window = this.driver.manage().window();
    const inner = async () => /** @type {number[]} */ (await this.driver.executeScript("return [innerWidth, innerHeight];"));
    const before = await inner();
    // A page already at the size has nothing to take.
    if (before[0] === width && before[1] === height) return;
    await window.setRect({ width, height });
    // The page takes the window's new size a moment after the window does, later on a loaded machine:
    // the frame is measured only once the page has left its old size (or kept one size for a while,
    // when the window was that size already), so that an old size read too early is not taken for it.
    let [w, h] = before;
    const asked = Date.now();
    for (let steady = 0; steady < 2; ) {
      await new Promise((r) => setTimeout(r, 100));
      const [nw, nh] = await inner();
      const moved = nw !== before[0] || nh !== before[1];
      steady = nw === w && nh === h && (moved || Date.now() - asked > 1500) ? steady + 1 : 0;
      [w, h] = [nw, nh];
      if (Date.now() - asked > timeoutMs) break;
    }
    if (w !== width || h !== height) {
      const rect = await window.getRect();
      await window.setRect({ width: rect.width + width - w, height: rect.height + height - h });
    }
    await waitFor(`the page at ${width}x${height}`, async () => {
      [w, h] = await inner();
      return w === width && h === height;
    }, timeoutMs).catch(() => {
      throw new Error(`the page stayed ${w}x${h} instead of ${width}x${height}`);
    });
    // The page reads its new size at once, but is told of it (its resize event, what watches its
    // size) and shows it only when it next draws, which a busy machine puts off: a person goes on
    // once the window shows the page at its new size, and a road does the same.
    await this.driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  }

  /** Saves a picture of the current window's page as <screenshotDir>/<name>.png; returns its path. */
  async screenshot(name) {
    const file = join(this.screenshotDir, `${name}.png`);
    // What the page just changed is on screen only after the web view has painted it.
    await this.driver
      .executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
      .catch(() => {});
    writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), "base64"));
    noteScreenshot(this.screenshotDir, file);
    return file;
  }

  /**
   * The same picture at another page size (1024x768 unless told), as a smaller screen shows the page;
   * the page gets its size back afterwards, and the road goes on only once it has: a click aimed at the
   * page as it stood at the other size lands beside its target. Returns its path.
   */
  async screenshotAtSize(name, { width = 1024, height = 768 } = {}) {
    const [w, h] = /** @type {number[]} */ (await this.driver.executeScript("return [innerWidth, innerHeight];"));
    await this.resize(width, height);
    try {
      return await this.screenshot(name);
    } finally {
      await this.resize(w, h);
    }
  }

  /** Ends the driver session (which closes the program) and stops the driver. */
  async stop() {
    // withTimeout clears its timer once the driver answers: a pending one would hold the road's
    // process open for its whole length after the last test.
    try {
      await withTimeout(this.driver.quit(), 10000, "the driver to quit");
    } catch {
      // the program may have gone already, or the driver did not answer in time
    }
    await this.service.stop();
  }
}

export { By, until };
