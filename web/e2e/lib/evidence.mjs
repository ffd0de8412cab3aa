// What a failed road leaves to read afterwards, kept apart from the run that follows it: ctest runs a
// failed road once more, and that run writes the same screenshot names into the same folder. Each
// road process that fails keeps, under `<screenshot folder>/failed-<time>-<pid>/`, a picture and the
// page's state of every program still open when it failed, their output's tail, and copies of the
// screenshots it had taken by then.
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";

const STAMP = `failed-${new Date().toISOString().replace(/[:.]/g, "-")}-${process.pid}`;

/** Screenshots this process wrote, by folder. */
const taken = new Map();
/** Evidence folders kept on a guess (a hook that may have failed): removed if the process passes. */
const tentative = new Set();
/** Evidence folders kept for a failure: the attempt's screenshots are copied into each at exit. */
const kept = new Set();

/** Notes a screenshot this road process wrote, so that a failure keeps a copy of it. */
export function noteScreenshot(dir, file) {
  if (!taken.has(dir)) taken.set(dir, new Set());
  taken.get(dir).add(file);
}

process.on("exit", (code) => {
  const failed = code !== 0 || (process.exitCode ?? 0) !== 0;
  for (const dir of tentative) if (!failed) rmSync(dir, { recursive: true, force: true });
  if (!failed) return;
  for (const dir of [...kept, ...tentative]) {
    for (const file of taken.get(join(dir, ".."))?.values() ?? []) {
      try {
        if (existsSync(file)) copyFileSync(file, join(dir, basename(file)));
      } catch {
        // a picture that cannot be copied leaves the rest
      }
    }
  }
});

// In the page, in one step: where it stands. Every part is read defensively: the page may be
// between documents or in the middle of a render.
const PAGE_STATE = `
  const text = (e) => (e ? e.innerText || e.textContent || "" : "").replace(/[ \\t]+/g, " ").trim();
  const gate = document.querySelector("[data-device-gate]");
  const start = document.querySelector("[data-testid=start-screen]");
  const body = arguments[0] && document.body ? text(document.body) : "";
  return {
    url: location.href,
    readyState: document.readyState,
    loadedAt: performance.timeOrigin,
    sinceLoadMs: Math.round(performance.now()),
    title: document.querySelector("h1") ? text(document.querySelector("h1")) : null,
    header: document.querySelector("header") ? text(document.querySelector("header")) : null,
    headings: [...document.querySelectorAll("h1, h2, h3")].map(text).filter(Boolean).slice(0, 12),
    gate: gate ? { status: gate.dataset.deviceGate, view: gate.dataset.deviceGateView } : null,
    startScreen: start
      ? {
          splash: text(start.querySelector(".splash")) || null,
          failure: text(start.querySelector(".start-failed")) || null,
          starting: !!start.querySelector("[role=progressbar]"),
        }
      : null,
    errorPage: [...document.querySelectorAll("main[role=alert] h1")].some((h) => text(h) === "Something went wrong"),
    automationHook: !!window.__brenvikAutomation,
    bootMs: window.__BRENVIK_BOOT_MS__ ?? null,
    text: arguments[0] ? body.split("\\n").map((l) => l.trim()).filter(Boolean).slice(0, 60) : undefined,
  };
`;

/**
 * Where the page of the driver's current window stands, read in one step; `{unreadable: reason}`
 * when the page does not answer (between documents, or a script that fails). Its visible text only
 * `withText` (a wait that reads the state often leaves it out: it lays the whole page out).
 * @param {import("selenium-webdriver").WebDriver} driver
 */
export async function pageState(driver, { withText = true } = {}) {
  try {
    // A script sent while the page goes from one document to the next can go unanswered.
    return await withLimit(driver.executeScript(PAGE_STATE, withText), 30000, { unreadable: "no answer in 30 s" });
  } catch (e) {
    return { unreadable: String(e instanceof Error ? e.message : e).split("\n")[0] };
  }
}

/** One line saying where a page (`pageState`'s answer) stands, for a failure message. */
export function whereItStands(state) {
  if (!state) return "nowhere known";
  if (state.unreadable) return `a page that does not answer (${state.unreadable})`;
  let path = state.url;
  try {
    path = new URL(state.url).pathname;
  } catch {
    // kept whole
  }
  const since = `loaded ${Math.round(state.sinceLoadMs / 1000)} s ago`;
  if (state.startScreen?.failure) return `${path}: the start screen says the start failed: "${state.startScreen.failure}" (${since})`;
  if (state.startScreen) return `${path}: the start screen${state.startScreen.splash ? ` ("${state.startScreen.splash}")` : ""} (${since})`;
  if (state.errorPage) return `${path}: the error page: ${state.headings.join(" / ")} (${since})`;
  const gate = state.gate ? `, device gate ${state.gate.status}/${state.gate.view}` : ", no device gate";
  const headings = state.headings.length ? `"${state.headings.slice(0, 4).join('" / "')}"` : "no headings";
  return `${path}: ${headings}${gate} (${since}, ${state.readyState})`;
}

/**
 * Keeps what every open program shows now in this attempt's evidence folder under `dir` (a road's
 * screenshot folder): `<program>.png`, `<program>-page.json`, `<program>-output.txt`, and `why.txt`
 * (appended). With `tentative`, the folder goes again if the road process ends passing.
 * @param {string} dir
 * @param {import("./program.mjs").ProgramInstance[]} programs
 * @param {string} why
 * @param {{ tentative?: boolean }} [o]
 */
export async function keepEvidence(dir, programs, why, { tentative: guess = false } = {}) {
  const out = join(dir, STAMP);
  mkdirSync(out, { recursive: true });
  (guess ? tentative : kept).add(out);
  if (!guess) tentative.delete(out);
  writeFileSync(join(out, "why.txt"), `${new Date().toISOString()} ${why}\n`, { flag: "a" });
  for (const p of programs) {
    const state = await pageState(p.driver);
    writeFileSync(join(out, `${p.name}-page.json`), `${JSON.stringify({ where: whereItStands(state), ...state }, null, 2)}\n`);
    writeFileSync(join(out, `${p.name}-output.txt`), `${p.output(400)}\n`);
    const png = await withLimit(p.driver.takeScreenshot().catch(() => null), 20000, null);
    if (png) writeFileSync(join(out, `${p.name}.png`), Buffer.from(png, "base64"));
  }
  return out;
}

function withLimit(promise, ms, otherwise) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve(otherwise), ms)));
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
