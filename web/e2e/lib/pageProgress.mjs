// Waiting for a page that the program is still getting to. After a sign-in the till starts twice
// (on the guest database, then again on the person's own after the page reloads itself), and each
// start builds the local tables; on a loaded machine that alone can take minutes. A wait for what
// comes after follows what the page shows it is doing rather than a fixed time: it goes on while the
// page is between documents, on the start screen's moving bar, or the device gate is still checking,
// up to a limit generous for a loaded machine, and it fails at once when the start says it failed or
// the error page shows, and after `elsewhereMs` when the page stands somewhere else.
import { pageState, whereItStands } from "./evidence.mjs";

/** How long a page may go on showing that it is getting there. */
export const LOADING_LIMIT_MS = 240000;

/** Whether the page shows it is still on its way: between documents, starting, or checking the device. */
export function stillLoading(state) {
  if (state.unreadable) return true;
  if (state.readyState !== "complete") return true;
  if (state.startScreen && !state.startScreen.failure) return true;
  return !!state.gate && (state.gate.status === "checking" || state.gate.view === "loading");
}

/** Why the page can no longer get there by itself, or null. */
export function deadEnd(state) {
  if (state.startScreen?.failure) return "the start failed";
  if (state.errorPage) return "the error page showed";
  return null;
}

/**
 * Waits until `arrived(state)` holds for the page of the driver's current window (`state` as
 * `pageState` reads it, without its text); returns that state. `what` names it in the failure, which
 * also says where the page stood.
 * @param {import("selenium-webdriver").WebDriver} driver
 * @param {(state: any) => boolean} arrived
 * @param {string} what
 * @param {{ elsewhereMs?: number, limitMs?: number }} [o]
 */
export async function waitForPage(driver, arrived, what, { elsewhereMs = 30000, limitMs = LOADING_LIMIT_MS } = {}) {
  const start = Date.now();
  let elsewhereSince = null;
  let state = null;
  for (;;) {
    state = await pageState(driver, { withText: false });
    if (!state.unreadable && arrived(state)) return state;
    const now = Date.now();
    const end = deadEnd(state);
    if (end) throw new Error(`${what}: ${end}; the page: ${whereItStands(await pageState(driver))}`);
    if (stillLoading(state)) elsewhereSince = null;
    else elsewhereSince ??= now;
    if (elsewhereSince !== null && now - elsewhereSince >= elsewhereMs)
      throw new Error(`${what}: the page stood elsewhere for ${Math.round((now - elsewhereSince) / 1000)} s: ${whereItStands(await pageState(driver))}`);
    if (now - start >= limitMs)
      throw new Error(`${what}: the page was still getting there after ${Math.round((now - start) / 1000)} s: ${whereItStands(await pageState(driver))}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}
