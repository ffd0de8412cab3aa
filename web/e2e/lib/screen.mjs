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
 * not the element's own click): a tap on a toast takes it down. A toast waiting its turn is waited for.
 */
export async function tapToast(driver, text) {
  const words = JSON.stringify(text.replace(/\s+/g, " ").trim());
  const toast = await driver.wait(
    until.elementLocated(By.xpath(`//*[contains(concat(' ', @class, ' '), ' ui-toast ')][starts-with(normalize-space(), ${words})]`)),
    30000,
    `no toast reading ${words}`,
  );
  // At its middle in the window, whatever takes the pointer there: that is where a finger lands.
  const { x, y } = await driver.executeScript("const r = arguments[0].getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };", toast);
  await driver.actions().move({ x, y, origin: "viewport" }).press().release().perform();
}

/**
 * From now on notes every toast the window shows, with the page's own clock, so that how long each was
 * in sight is read as the page showed it, however late a loaded machine lets the road look. Lasts
 * until the page loads again; called again, it starts a new note.
 */
export async function noteToasts(driver) {
  await driver.executeScript(`
    window.__toastsNote?.observer.disconnect();
    const note = (window.__toastsNote = { seen: [], observer: null });
    const look = () => {
      const now = performance.now();
      const el = document.querySelector(".ui-toast");
      const text = el ? el.querySelector(".ui-toast-text")?.innerText.replace(/\\s+/g, " ").trim() ?? "" : null;
      const more = el ? el.querySelector(".ui-toast-more")?.innerText.trim() ?? "" : "";
      const last = note.seen.at(-1);
      if (last && last.to === null && (last.text !== text || last.more !== more)) last.to = now;
      if (text !== null && (!last || last.to !== null)) note.seen.push({ text, more, from: now, to: null });
    };
    note.observer = new MutationObserver(look);
    note.observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    look();
  `);
}

/**
 * The toasts noted since `noteToasts`, in the order they showed: { text, more (the count of those
 * waiting, as shown beside it), from, to (ms on the page's clock; to is null while it shows) }. A toast
 * that came back after waiting has a line for each time it showed.
 */
export async function toastsSeen(driver) {
  return (await driver.executeScript("return window.__toastsNote?.seen ?? null;")) ?? [];
}

/**
 * Waits until every toast whose words begin with one of `starts` has shown and gone since `noteToasts`;
 * answers what `toastsSeen` noted of them.
 */
export async function waitForToastsRead(driver, starts, what, timeoutMs = 60000) {
  let seen = [];
  try {
    return await driver.wait(async () => {
      seen = (await toastsSeen(driver)).filter((s) => starts.some((w) => s.text.startsWith(w)));
      return starts.every((w) => seen.some((s) => s.text.startsWith(w))) && seen.every((s) => s.to !== null) ? seen : false;
    }, timeoutMs);
  } catch (e) {
    throw new Error(`${what}: not all shown and gone (${e instanceof Error ? e.message : e}); the toasts shown: ${JSON.stringify(await toastsSeen(driver).catch(() => seen))}`);
  }
}

/** How long each toast's words were in sight in all (ms), from `toastsSeen`, in the order they first showed. */
export function timeInSight(seen) {
  const total = new Map();
  for (const s of seen) if (s.to !== null) total.set(s.text, (total.get(s.text) ?? 0) + (s.to - s.from));
  return [...total];
}

/**
 * Runs `check` (which throws when what should hold does not) again and again until `ms` have gone by
 * on the page's own clock from now, then once more after the page has drawn: a timer the page set to
 * run before then has had its turn, however late a loaded machine runs the page's timers. A watch that
 * something does not happen, timed by the page rather than by the road.
 */
export async function holdsThroughPageTime(driver, ms, check) {
  await driver.executeScript("window.__pageTimeUp = false; setTimeout(() => requestAnimationFrame(() => setTimeout(() => (window.__pageTimeUp = true), 0)), arguments[0]);", ms);
  for (;;) {
    const up = await driver.executeScript("return window.__pageTimeUp !== false;");
    await check();
    if (up) return;
    await new Promise((r) => setTimeout(r, 200));
  }
}

/**
 * From now on, until the page loads again, keeps the words of every toast the window shows. Called
 * before the action that raises a toast, so that `waitForToast` finds it though it stood its seconds
 * and went before a loaded machine let the road look. Answers a mark: only toasts after it count.
 * Calls do not disturb each other or `noteToasts`.
 */
export async function markToasts(driver) {
  return driver.executeScript(`
    let note = window.__toastWords;
    if (!note) {
      note = window.__toastWords = { said: [], showing: null };
      const look = () => {
        const el = document.querySelector(".ui-toast");
        const lines = el ? (el.querySelector(".ui-toast-text") ?? el).innerText.split("\\n").map((l) => l.replace(/\\s+/g, " ").trim()).filter(Boolean) : [];
        const text = lines.join("\\n") || null;
        if (text && text !== note.showing) note.said.push(...lines);
        note.showing = text;
      };
      new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
      look();
    }
    return note.said.length - (note.showing === null ? 0 : note.showing.split("\\n").length);
  `);
}

/**
 * Waits until a toast matching `pattern` (a RegExp, or the words it begins with) has shown since
 * `mark` (from `markToasts`), in sight now or gone already; answers its words. A page that loaded
 * again since has lost the note: then only a toast in sight counts.
 */
export async function waitForToast(driver, mark, pattern, what, timeoutMs = 30000) {
  const test = typeof pattern === "string" ? (l) => l.startsWith(pattern) : (l) => pattern.test(l);
  let said = [];
  let lines = [];
  try {
    return await driver.wait(async () => {
      said = (await driver.executeScript("return window.__toastWords?.said.slice(arguments[0]) ?? null;", mark).catch(() => null)) ?? [];
      lines = await screenLines(driver);
      return said.find(test) ?? lines.find(test) ?? false;
    }, timeoutMs);
  } catch (e) {
    throw new Error(`${what} did not show (${e instanceof Error ? e.message : e}); the toasts since: ${JSON.stringify(said)}; the window read:\n${lines.join("\n")}`);
  }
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
