// Finding elements in the whole page while the page redraws. The web view's driver can answer a
// page-wide find with "stale element" when a node it matched leaves the page before it is handed
// back; for a search of the whole page that only means the page changed under it, and the search is
// made again, as a person looks again. Finds inside an element keep the driver's answer: there a
// stale element is the test's to handle.
import webdriver from "selenium-webdriver";

const { WebDriver, WebElementPromise } = webdriver;
const TRIES = 5;

const stale = (e) => e instanceof Error && e.name === "StaleElementReferenceError";

async function again(find) {
  for (let n = 1; ; n++) {
    try {
      return await find();
    } catch (e) {
      if (!stale(e) || n >= TRIES) throw e;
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
