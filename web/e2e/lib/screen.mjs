// Reading a window as a person reads it: its rendered text, line by line.
import webdriver from "selenium-webdriver";
import { find, settled } from "./find.mjs";

const { By, until } = webdriver;

/** The lines of text the window shows now, top to bottom, spaces normalised, empty lines left out. */
export async function screenLines(driver, within = By.css("body")) {
  // innerText breaks lines where the layout does; the driver's element text runs blocks together. A
  // page replaced while it is read reads as empty this time.
  const text = await driver
    .findElements(within)
    .then((found) => (found.length === 0 ? "" : driver.executeScript("return arguments[0].innerText;", found[0])))
    .catch(() => "");
  return String(text ?? "").split("\n").map((l) => l.replace(/\s+/g, " ").trim()).filter(Boolean);
}

/** The first line on screen that `pattern` (a RegExp, or a text the line begins with) matches, or null. */
export async function lineOnScreen(driver, pattern, within) {
  const test = typeof pattern === "string" ? (l) => l.startsWith(pattern) : (l) => pattern.test(l);
  return (await screenLines(driver, within)).find(test) ?? null;
}

/** Waits until a line matching `pattern` shows; returns it. */
export async function waitForLine(driver, pattern, what, timeoutMs = 30000) {
  let last = [];
  try {
    return await driver.wait(async () => {
      last = await screenLines(driver);
      const test = typeof pattern === "string" ? (l) => l.startsWith(pattern) : (l) => pattern.test(l);
      return last.find(test) ?? false;
    }, timeoutMs);
  } catch (e) {
    throw new Error(`${what} did not show (${e instanceof Error ? e.message : e}); the window read:\n${last.join("\n")}`);
  }
}

/** Waits until no line matches `pattern`. */
export async function waitForNoLine(driver, pattern, what, timeoutMs = 30000) {
  let seen = null;
  try {
    await driver.wait(async () => {
      seen = await lineOnScreen(driver, pattern);
      return seen === null;
    }, timeoutMs);
  } catch (e) {
    throw new Error(`${what} stayed on screen ("${seen}")`);
  }
}

/** Clicks the innermost element whose text begins with `prefix` (the click reaches what holds it). */
export async function clickText(driver, prefix, timeoutMs = 10000) {
  const element = await driver.wait(settled(async () => (await driver.findElements(find.textStarting(prefix)))[0] ?? false), timeoutMs, `no "${prefix}" to click`);
  await element.click();
}

/** Clicks the button reading (or named) `text` (inside `scope`, see `find.button`) once it is there and enabled. */
export async function clickButton(driver, text, { scope = "", timeoutMs = 10000 } = {}) {
  await clickLocated(driver, find.button(text, scope), `no enabled button "${text}" could be clicked`, timeoutMs);
}

/**
 * Clicks the first shown and enabled element `locator` finds. The click is made inside the wait: a
 * list or panel that draws again between finding the element and clicking it (its answer arriving,
 * a detail finishing its load) makes the click fail, and the element is looked up anew.
 */
export async function clickLocated(driver, locator, failure, timeoutMs = 10000) {
  await driver.wait(
    settled(async () => {
      for (const b of await driver.findElements(locator)) {
        if (!(await b.isDisplayed()) || !(await b.isEnabled())) continue;
        try {
          await b.click();
          return true;
        } catch (e) {
          if (e instanceof Error && /StaleElementReference|ElementClickIntercepted|ElementNotInteractable|^WebDriverError$/.test(e.name)) return false;
          throw e;
        }
      }
      return false;
    }),
    timeoutMs,
    failure,
  );
}

/**
 * Clicks `element` once nothing lies over it: brought to the middle of its scroller first, and tried
 * again while a closing sheet still covers it. Toasts stand in the header, over no control of the
 * page, so they never hold a click up.
 */
export async function clickWhenClear(driver, element, what = "the element", timeoutMs = 10000) {
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", element);
  await driver.wait(async () => {
    try {
      await element.click();
      return true;
    } catch (e) {
      // Behind an overlay that is passing (a sheet closing, a card checking) the page is inert.
      if (e?.name === "ElementClickInterceptedError" || e?.name === "ElementNotInteractableError") return false;
      throw e;
    }
  }, timeoutMs, `${what} stayed covered`);
}

/**
 * Taps the toast reading `text` where it stands, as a finger does (the pointer pressed at its middle,
 * not the element's own click): a tap on a toast takes it down.
 */
export async function tapToast(driver, text) {
  const words = JSON.stringify(text.replace(/\s+/g, " ").trim());
  const toast = await driver.wait(
    until.elementLocated(By.xpath(`//*[contains(concat(' ', @class, ' '), ' ui-toast ')][starts-with(normalize-space(), ${words})]`)),
    10000,
    `no toast reading ${words}`,
  );
  // At its middle in the window, whatever takes the pointer there: that is where a finger lands.
  const { x, y } = await driver.executeScript("const r = arguments[0].getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };", toast);
  await driver.actions().move({ x, y, origin: "viewport" }).press().release().perform();
}

/**
 * Sets the date field under the label `label` to `day` (year-month-day) as a person picking it would: a
 * date input's own picker is not driven by keys alike in every engine, so the value goes in through the
 * input's setter and the page hears the input event it listens for.
 */
export async function setDateField(driver, label, day) {
  const input = await driver.findElement(By.xpath(`//label[normalize-space(text())='${label}']//input[@type='date']`));
  await driver.executeScript(
    `const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
     set.call(arguments[0], arguments[1]);
     arguments[0].dispatchEvent(new Event("input", { bubbles: true }));`,
    input,
    day,
  );
}
