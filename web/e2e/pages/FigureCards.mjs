// The figure cards over a back-office list (label, value) and the rows of its table, as shown.
import webdriver from "selenium-webdriver";

const { By } = webdriver;

/** The cards on screen as { label: value }. */
export function figureCards(driver) {
  return driver.executeScript(`
    const out = {};
    for (const c of document.querySelectorAll("main .saleslog-figure")) {
      const label = c.querySelector(".saleslog-figure-label")?.innerText.trim();
      if (label) out[label] = c.querySelector("strong")?.innerText.trim() ?? "";
    }
    return out;`);
}

/** Waits until the cards satisfy `check`; returns them. */
export async function waitForFigures(driver, check, what, timeoutMs = 30000) {
  let cards = {};
  await driver.wait(async () => check((cards = await figureCards(driver))), timeoutMs).catch(() => {
    throw new Error(`${what}: the figures stayed ${JSON.stringify(cards)}`);
  });
  return cards;
}

/**
 * The body rows of the tables in `within` (the page's main by default), each its cells' texts; of a
 * long list only the rows drawn in and near the window, without the blank rows that stand for the rest.
 */
export function tableRows(driver, within = "main") {
  return driver.executeScript(
    `return [...document.querySelectorAll(arguments[0] + " table tbody tr:not([aria-hidden='true'])")].map((tr) => [...tr.cells].map((td) => td.innerText.trim()));`,
    within,
  );
}

