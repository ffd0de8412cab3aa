// Finding elements in the whole page while the page redraws or loads. The web view's driver can
// answer a page-wide find with "stale element" when a node it matched leaves the page before it is
// handed back, and with "no such frame" when the page unloads under the find (a click that loads the
// page again, as signing in does); for a search of the whole page either only means the page changed
// under it, and the search is made again, as a person looks again. Finds inside an element keep the
// driver's answer: there a stale element is the test's to handle.
import webdriver from "selenium-webdriver";

const { WebDriver, WebElementPromise } = webdriver;
const TRIES = 5;

const stale = (e) => e instanceof Error && e.name === "StaleElementReferenceError";
// The roads never enter a frame, so a page-wide find losing its frame is the page unloading.
const unloaded = (e) => e instanceof Error && e.name === "NoSuchFrameError";

async function again(find) {
  for (let n = 1; ; n++) {
    try {
      return await find();
    } catch (e) {
      if (!(stale(e) || unloaded(e)) || n >= TRIES) throw e;
      // A page on its way in is given a moment to arrive before the next look.
      if (unloaded(e)) await new Promise((r) => setTimeout(r, 200));
    }
  }
}

if (!WebDriver.prototype.findElements.pageWide) {
  const findElements = WebDriver.prototype.findElements;
  const findElement = WebDriver.prototype.findElement;
  WebDriver.prototype.findElements = function (locator) {
    return again(() => findElements.call(this, locator));
  };
  WebDriver.prototype.findElement = function (locator) {
    return new WebElementPromise(this, again(() => findElement.call(this, locator)));
  };
  WebDriver.prototype.findElements.pageWide = true;
}
