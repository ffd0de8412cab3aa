// The customer display's own window, read from a till road: its page text, and a wait for texts on
// it that says what it showed instead when they never come.
import { waitFor } from "../lib/children.mjs";

/** `till` is the road's TillPage-like object with `driver` and `useWindow(name)`. */
export function customerDisplayWindow(till, timeoutMs = 30000) {
  /** The second screen's page text, read in its own window; the till's window is made current again. */
  async function text() {
    await till.useWindow("customer-display");
    const shown = String(await till.driver.executeScript("return document.body.textContent;"));
    await till.useWindow("main");
    return shown;
  }
  async function shows(texts, what) {
    let last = "";
    try {
      await waitFor(what, async () => {
        last = await text();
        return texts.every((t) => last.includes(t));
      }, timeoutMs);
    } catch (e) {
      throw new Error(`${e instanceof Error ? e.message : e}; it shows: ${JSON.stringify(last)}`);
    }
  }
  return { text, shows };
}
