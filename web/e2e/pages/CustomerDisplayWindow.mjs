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
        try {
          last = await text();
        } catch (e) {
          // Moving the display to another monitor closes its window and opens a new one: a read
          // begun on the old window meets it gone (the driver's answer then has no message).
          if (e instanceof Error && e.name === "NoSuchWindowError") return false;
          throw e;
        }
        return texts.every((t) => last.includes(t));
      }, timeoutMs);
    } catch (e) {
      const why = e instanceof Error ? e.message || e.name : e;
      throw new Error(`${why}; it shows: ${JSON.stringify(last)}`);
    }
  }
  return { text, shows };
}
