// What a person sees of a layout: whether the page scrolls sideways, and whether a control is shown
// whole: inside the window, not cut off by a list or panel that scrolls, and with nothing over it.

/**
 * The scrollers of the page that scroll sideways: the document itself and every scrolling element
 * around the page's main content (the dashboard's body). A table that scrolls within its own box is
 * not the page scrolling. Each as "what: scroll width > client width".
 * @param {import("selenium-webdriver").WebDriver} driver
 */
export async function sidewaysScrollers(driver) {
  return /** @type {string[]} */ (
    await driver.executeScript(`
      const name = (e) => e.tagName.toLowerCase() + (e.id ? "#" + e.id : "") + (e.classList.length ? "." + [...e.classList].join(".") : "");
      const out = [];
      const d = document.documentElement;
      if (d.scrollWidth > d.clientWidth) out.push("the document: " + d.scrollWidth + " > " + d.clientWidth);
      for (let e = document.querySelector("main"); e && e !== document.body; e = e.parentElement) {
        const x = getComputedStyle(e).overflowX;
        if ((x === "auto" || x === "scroll") && e.scrollWidth > e.clientWidth) out.push(name(e) + ": " + e.scrollWidth + " > " + e.clientWidth);
      }
      return out;`)
  );
}

/**
 * Why `element` is not seen whole, or an empty list when it is: a box outside the window, a box cut
 * off by a scrolling or clipping ancestor (a short list cuts off what hangs out of it), text cut
 * inside the element itself, or something else drawn over its middle or its edges.
 * @param {import("selenium-webdriver").WebDriver} driver
 * @param {import("selenium-webdriver").WebElement} element
 */
export async function notSeenWhole(driver, element) {
  return /** @type {string[]} */ (
    await driver.executeScript(
      `
      const el = arguments[0];
      const name = (e) => e.tagName.toLowerCase() + (e.classList.length ? "." + [...e.classList].join(".") : "") + (e.textContent ? " '" + e.textContent.trim().slice(0, 30) + "'" : "");
      const r = el.getBoundingClientRect();
      const out = [];
      if (r.width === 0 || r.height === 0) return ["it has no size"];
      if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight)
        out.push("outside the window: " + [r.left, r.top, r.right, r.bottom].map(Math.round).join(",") + " in " + innerWidth + "x" + innerHeight);
      for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
        if (getComputedStyle(a).overflowX === "visible" && getComputedStyle(a).overflowY === "visible") continue;
        const b = a.getBoundingClientRect();
        if (r.left < b.left - 0.5 || r.right > b.right + 0.5 || r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5) out.push("cut off by " + name(a));
      }
      if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== "visible") out.push("its text is cut: " + el.scrollWidth + " > " + el.clientWidth);
      // The middle and the middle of each edge (a rounded corner is not part of the element).
      const mx = r.left + r.width / 2, my = r.top + r.height / 2;
      const points = [[mx, my], [r.left + 3, my], [r.right - 3, my], [mx, r.top + 3], [mx, r.bottom - 3]];
      for (const [x, y] of points) {
        const at = document.elementFromPoint(x, y);
        if (at !== el && !el.contains(at)) out.push("covered at " + Math.round(x) + "," + Math.round(y) + " by " + (at ? name(at) : "nothing"));
      }
      return out;`,
      element,
    )
  );
}

/**
 * The labels inside `scope` whose own words run onto more than one line ("In" above "stock"), each
 * as its text: a field's name is read on one line.
 * @param {import("selenium-webdriver").WebDriver} driver
 * @param {import("selenium-webdriver").WebElement} scope
 */
export async function brokenLabels(driver, scope) {
  return /** @type {string[]} */ (
    await driver.executeScript(
      `
      const out = [];
      for (const label of arguments[0].querySelectorAll("label")) {
        const tops = new Set();
        const walk = document.createTreeWalker(label, NodeFilter.SHOW_TEXT);
        for (let t = walk.nextNode(); t; t = walk.nextNode()) {
          if (!t.textContent.trim() || t.parentElement.closest("select, textarea")) continue;
          const range = document.createRange();
          range.selectNodeContents(t);
          for (const r of range.getClientRects()) if (r.width > 0) tops.add(Math.round(r.top));
        }
        if (tops.size > 1) out.push(label.textContent.trim());
      }
      return out;`,
      scope,
    )
  );
}

// The page script behind `controlsUnderToasts` and `controlsUnder`: every shown button, field, link,
// tile or option of the window that an element of `given` lies over, as "its name under 'the element's
// words'".
const CONTROLS_UNDER = `
  const name = (e) => (e.getAttribute("aria-label") || e.innerText || e.value || e.tagName).replace(/\\s+/g, " ").trim().slice(0, 40);
  const over = given.filter((t) => t.getClientRects().length > 0);
  const controls = [...document.querySelectorAll("button, a[href], input, select, textarea, [role='button'], [role='option'], [role='menuitem'], [role='tab'], [tabindex]:not([tabindex='-1'])")]
    .filter((c) => !over.some((t) => t.contains(c) || c.contains(t)) && !c.closest(".ui-toasts") && c.getClientRects().length > 0 && getComputedStyle(c).visibility !== "hidden");
  const out = [];
  for (const t of over) {
    const a = t.getBoundingClientRect();
    for (const c of controls) {
      const b = c.getBoundingClientRect();
      if (b.width === 0 || b.height === 0) continue;
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) out.push(name(c) + " under '" + t.innerText.replace(/\\s+/g, " ").trim() + "'");
    }
  }
  return out;`;

/**
 * The controls a toast showing now lies over, each as "its name under 'the toast's words'": every
 * shown button, field, link, tile or option of the window, whether or not a sheet over the page keeps
 * it from being pressed just now (a person still sees it covered). Empty when no toast shows.
 * @param {import("selenium-webdriver").WebDriver} driver
 */
export async function controlsUnderToasts(driver) {
  return /** @type {string[]} */ (await driver.executeScript(`const given = [...document.querySelectorAll(".ui-toast")]; ${CONTROLS_UNDER}`));
}

/**
 * The controls `element` (a notice standing over the page) lies over, as `controlsUnderToasts` names them.
 * @param {import("selenium-webdriver").WebDriver} driver
 * @param {import("selenium-webdriver").WebElement} element
 */
export async function controlsUnder(driver, element) {
  return /** @type {string[]} */ (await driver.executeScript(`const given = [arguments[0]]; ${CONTROLS_UNDER}`, element));
}
