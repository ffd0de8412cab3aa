// The till ("New sale"): scanning, the cart, the function keys, the pay sheet, held sales and the
// manager's PIN pad, in what a cashier does.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";
import { clickButton, lineOnScreen, markToasts, tapToast, waitForLine, waitForToast } from "../lib/screen.mjs";
import { SideMenu } from "./SideMenu.mjs";
import { openSection } from "../lib/sections.mjs";
import { afterAim, replaceText, retypeAsPerson, scannerKeys } from "../lib/scanner.mjs";

const { By, Key, until } = webdriver;

const DIALOG = "//*[@role='dialog']";
const CART = "//*[@aria-label='Cart']";
/** A page script that keeps the last "Sale done" shown from now on in `window.__saleDoneSeen`. */
const SALE_DONE_WATCH = `
  window.__saleDoneSeen?.watch.disconnect();
  const seen = { text: "", watch: null };
  const note = () => {
    const n = document.querySelector(".sale-done");
    if (n && n.getClientRects().length > 0 && n.innerText.trim() !== "") seen.text = n.innerText;
  };
  seen.watch = new MutationObserver(note);
  seen.watch.observe(document.body, { subtree: true, childList: true, characterData: true });
  window.__saleDoneSeen = seen;`;
/** A page script's `keys`: the code in `arguments[0]` and Enter, stamped as a scanner's. */
const SCANNER_KEYS = scannerKeys("arguments[0]");

export class TillPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** "Sales" in the side menu; the menu is left as it was found. */
  async open() {
    await openSection(this.driver, "sales");
    return this.waitUntilShown();
  }

  /** "Sales" in the side menu, as a person gets to the till. */
  async openFromMenu() {
    await (await new SideMenu(this.driver).open()).choose("Sales");
    return this.waitUntilShown();
  }

  async waitUntilShown(timeoutMs = 30000) {
    await this.driver.wait(until.elementLocated(find.heading("New sale")), timeoutMs, "the till did not show");
    return this;
  }

  /**
   * A scanner's burst: the code's keys and Enter, all within one moment as a scanner types them, with
   * nothing focused. WebDriver's own typing is paced by the driver and, on a busy machine, leaves
   * gaps longer than a scanner's, which the till rightly reads as a person typing.
   */
  async scan(code) {
    await this.#noteToasts();
    await afterAim(this.driver);
    await this.driver.executeScript(
      `document.activeElement && document.activeElement.blur();
       ${SCANNER_KEYS}
       for (const [, down, up] of keys) (document.body.dispatchEvent(down), document.body.dispatchEvent(up));`,
      code,
    );
  }

  /**
   * A scanner's burst into the search field, which has the focus (F2): each key goes down on the field
   * and types its character there, then Enter.
   */
  async scanIntoSearch(code) {
    await this.#noteToasts();
    await afterAim(this.driver);
    await this.driver.executeScript(
      `const field = document.activeElement;
       if (!field || field.getAttribute("aria-label") !== "Search or scan") throw new Error("the search field does not have the focus");
       ${SCANNER_KEYS}
       for (const [key, down, up] of keys) {
         if (field.dispatchEvent(down) && key.length === 1) document.execCommand("insertText", false, key);
         field.dispatchEvent(up);
       }`,
      code,
    );
  }

  /** The search field's text now. */
  async searchText() {
    return this.driver.executeScript(`return document.querySelector('input[aria-label="Search or scan"]').value;`);
  }

  /**
   * Finds a product by its name and taps its tile, as a cashier does without a scanner: once the
   * tiles are those the search found, so the tile tapped stays (and keeps the focus a tap gives it).
   */
  async tap(name) {
    await this.#noteToasts();
    await this.searchFor(name);
    const words = name.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);
    await this.waitFor(async () => {
      const tiles = await this.driver.executeScript(`return [...document.querySelectorAll("section[aria-label='Products'] button.till-tile")].map((b) => b.getAttribute("aria-label"));`);
      return tiles.includes(name) && tiles.every((t) => words.every((w) => t.toLowerCase().includes(w)));
    }, `the tiles found by ${name}`, 15000);
    const tile = By.xpath(`//section[@aria-label='Products']//button[.//*[normalize-space()=${JSON.stringify(name)}]]`);
    await this.driver.findElement(tile).click();
  }

  /** A control of the cart's header, found by what it reads ("Add customer", "2 items", "More"). */
  async cartHeader(text) {
    return this.driver.findElement(By.xpath(`${CART}//*[self::button or self::span][normalize-space()=${JSON.stringify(text)}]`));
  }

  async press(key) {
    await this.#noteToasts();
    await this.driver.actions().sendKeys(key).perform();
  }

  /**
   * Puts `text` in the search field as a paste does. WebDriver types a field's keys as fast as a
   * scanner, and the till would take the words for a scanned code.
   */
  async searchFor(text) {
    await this.driver.executeScript(
      `const field = document.querySelector('input[aria-label="Search or scan"]');
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       field.focus();
       set.call(field, arguments[0]);
       field.dispatchEvent(new Event("input", { bubbles: true }));`,
      text,
    );
  }

  /** Waits until the cart says it holds `n` lines. */
  async waitForLines(n, timeoutMs = 20000) {
    const text = `${n} ${n === 1 ? "item" : "items"}`;
    await this.driver.wait(until.elementLocated(By.xpath(`${CART}//*[normalize-space()=${JSON.stringify(text)}]`)), timeoutMs, `the cart did not hold ${text}`);
  }

  /** "More", then "Clear cart": the cart starts again empty. */
  async clearCart() {
    // An empty cart's "Clear cart" is disabled: pressed, it leaves the menu open over the till, and the
    // next "More" shuts it instead of opening it. A person has nothing to clear.
    if ((await this.cartLines()).length === 0) return;
    await this.openMore();
    // The menu draws after the click: a busy machine has not drawn it yet when the click returns.
    const item = By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']");
    await (await this.driver.wait(until.elementLocated(item), 10000, "no \"Clear cart\" in the cart's menu")).click();
    await this.waitForLines(0);
  }

  /** The cart's lines as they read: name and quantity. */
  async cartLines() {
    return this.driver.executeScript(`
      return [...document.querySelectorAll('[aria-label="Cart"] [role="group"]')].map((g) => ({
        name: g.getAttribute('aria-label'),
        qty: Number(g.querySelector('input[aria-label="Quantity"]').value),
      }));`);
  }

  /** The "Charge …" button's text. */
  async chargeText() {
    return (await this.driver.findElement(By.xpath(`${CART}//button[starts-with(normalize-space(), 'Charge')]`)).getText()).trim();
  }

  async pressCharge() {
    await this.#noteToasts();
    await this.driver.findElement(By.xpath(`${CART}//button[starts-with(normalize-space(), 'Charge')]`)).click();
  }

  /** Waits for the pay sheet, and from then on notes the "Sale done" the sale ends with (`waitForSaleDone`). */
  async waitForPaySheet() {
    await this.driver.wait(until.elementLocated(By.css("section.pay-sheet")), 10000, "the pay sheet did not open");
    await this.driver.executeScript(SALE_DONE_WATCH);
  }

  /** Types what the customer hands over and completes the sale. */
  async payCash(amount) {
    await this.#noteToasts();
    const field = await this.driver.wait(until.elementLocated(By.xpath("//section[contains(@class,'pay-sheet')]//input[@inputmode='decimal']")), 10000);
    await retypeAsPerson(field, amount);
    await clickButton(this.driver, "Complete sale");
  }

  /** On the pay sheet: a payment type's button, then `amount` typed and added as a part payment. */
  async payPart(type, amount) {
    await this.#noteToasts();
    await clickButton(this.driver, type, { scope: "//section[contains(@class,'pay-sheet')]" });
    const field = await this.driver.wait(until.elementLocated(By.xpath("//section[contains(@class,'pay-sheet')]//input[@inputmode='decimal']")), 10000);
    await retypeAsPerson(field, amount);
    const add = await this.driver.wait(until.elementLocated(By.xpath("//section[contains(@class,'pay-sheet')]//button[starts-with(normalize-space(), 'Add ')]")), 10000);
    await add.click();
  }

  /** The accounts the pay sheet's list offers now, each as its name and detail. */
  async accountChoices() {
    return this.driver.executeScript(
      `return [...document.querySelectorAll('section.pay-sheet [role="listbox"] [role="option"]')].map((o) => o.innerText.replace(/\\s+/g, " ").trim());`,
    );
  }

  /** The account the list marks as chosen, as its name and detail. */
  async chosenAccount() {
    return this.driver.executeScript(
      `const o = document.querySelector('section.pay-sheet [role="option"][aria-selected="true"]'); return o ? o.innerText.replace(/\\s+/g, " ").trim() : null;`,
    );
  }

  /** Types into "Search accounts", as a person does. */
  async searchAccounts(text) {
    const field = await this.driver.findElement(By.css("section.pay-sheet input[aria-label='Search accounts']"));
    await replaceText(field, text);
  }

  async closePaySheet() {
    await this.driver.findElement(By.xpath("//section[contains(@class,'pay-sheet')]//button[@aria-label='Close']")).click();
    await this.driver.wait(async () => (await this.driver.findElements(By.css("section.pay-sheet"))).length === 0, 10000, "the pay sheet stayed open");
  }

  /** The pay sheet's text, line by line. */
  async paySheetLines() {
    const text = await this.driver.executeScript("const s = document.querySelector('section.pay-sheet'); return s ? s.innerText : '';");
    return String(text).split("\n").map((l) => l.trim()).filter(Boolean);
  }

  /**
   * From now on notes each reading of the pay sheet the page draws, however briefly (a sale's save may
   * last a moment), as one line of its text, until `paySheetReadings`.
   */
  async notePaySheet() {
    await this.driver.executeScript(`
      const seen = [];
      const note = () => {
        const s = document.querySelector("section.pay-sheet");
        const text = s ? s.innerText.replace(/\\s+/g, " ").trim() : "";
        if (text !== "" && seen[seen.length - 1] !== text) seen.push(text);
      };
      const watch = new MutationObserver(note);
      watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      note();
      window.__paySheetReadings = { seen, watch };`);
  }

  /** The pay sheet's readings noted since `notePaySheet`, oldest first; the noting stops. */
  async paySheetReadings() {
    return this.driver.executeScript(`
      const r = window.__paySheetReadings;
      if (!r) throw new Error("the pay sheet was not being noted (the page loaded again?)");
      r.watch.disconnect();
      delete window.__paySheetReadings;
      return r.seen;`);
  }

  /** The pay sheet's primary button: its label and whether it can be pressed. */
  async payButton() {
    const b = await this.driver.findElement(By.css("section.pay-sheet button.pay-primary"));
    return { label: (await b.getText()).trim(), enabled: await b.isEnabled() };
  }

  /** Types `text` into the quantity box of the line `name` as a cashier does, and leaves the box (Tab). */
  async typeQty(name, text) {
    await this.#noteToasts();
    const field = await this.driver.findElement(By.xpath(`//*[@role='group'][@aria-label=${JSON.stringify(name)}]//input[@aria-label='Quantity']`));
    await retypeAsPerson(field, text);
    await field.sendKeys(Key.TAB);
  }

  /** Types `text` into the quantity box of the line `name` as a cashier does, staying in the box. */
  async typeQtyOnly(name, text) {
    await this.#noteToasts();
    const field = await this.driver.findElement(By.xpath(`//*[@role='group'][@aria-label=${JSON.stringify(name)}]//input[@aria-label='Quantity']`));
    await retypeAsPerson(field, text);
    return field;
  }

  /** Clicks into the quantity box of the line `name`, as a cashier does before typing or scanning there. */
  async clickQty(name) {
    const field = await this.driver.findElement(By.xpath(`//*[@role='group'][@aria-label=${JSON.stringify(name)}]//input[@aria-label='Quantity']`));
    await field.click();
    await this.waitFor(() => this.qtyBoxFocused(name), `the quantity box of ${name} focused`);
    return field;
  }

  /** The line `name` as it reads: its quantity box's text, its total and the sentence beneath it (null when none). */
  async lineReads(name) {
    return this.driver.executeScript(
      `const g = [...document.querySelectorAll('[aria-label="Cart"] [role="group"]')].find((n) => n.getAttribute('aria-label') === arguments[0]);
       if (!g) return null;
       const said = g.querySelector('[role="alert"]');
       return { box: g.querySelector('input[aria-label="Quantity"]').value, total: g.querySelector('.till-line-total').innerText.trim(), said: said ? said.innerText.trim() : null };`,
      name,
    );
  }

  /** The cart's Total row as it reads. */
  async totalText() {
    return (await this.driver.findElement(By.xpath(`${CART}//dd[contains(@class,'till-total')]`)).getText()).trim();
  }

  /** On the open pay sheet: `text` typed into the amount box, without pressing anything. */
  async typeAmount(text) {
    await this.#noteToasts();
    const field = await this.driver.wait(until.elementLocated(By.xpath("//section[contains(@class,'pay-sheet')]//input[@inputmode='decimal']")), 10000);
    await retypeAsPerson(field, text);
    return field;
  }

  /** The minus of a line above one unit. */
  async takeOneOff(name) {
    await this.#noteToasts();
    await this.driver.findElement(By.xpath(`//*[@role='group'][@aria-label=${JSON.stringify(name)}]//button[@aria-label='Take one off']`)).click();
  }

  /**
   * Waits for "Sale done" and returns its lines (receipt number and total, the change). The note is
   * read as it was shown since the pay sheet opened, so a note that has had its few seconds and gone
   * again before the road looks (a busy machine answers the click late) still counts.
   */
  async waitForSaleDone(timeoutMs = 30000) {
    // Found and read in one step: the note is drawn again as the sale completes, and an element held
    // between two steps may be gone by the second.
    let text = "";
    await this.driver.wait(async () => {
      text = String(await this.driver.executeScript(
        `const n = document.querySelector('.sale-done');
         const now = n && n.getClientRects().length > 0 ? n.innerText : '';
         const w = window.__saleDoneSeen;
         if (!w || (now === '' && w.text === '')) return now;
         w.watch.disconnect();
         delete window.__saleDoneSeen;
         return now || w.text;`,
      ));
      return text !== "";
    }, timeoutMs, "no Sale done");
    await this.driver.wait(until.elementLocated(By.xpath(`${CART}//button[starts-with(normalize-space(), 'Charge')]`)), 5000);
    return text.split("\n").map((l) => l.trim()).filter(Boolean);
  }

  /** A till with no default receipt method asks how to give the receipt after a sale; "Skip" gives none. */
  async skipReceipt() {
    await clickButton(this.driver, "Skip", { scope: "//*[@role='dialog'][.//h2[normalize-space()='Receipt']]" });
  }

  /**
   * A word the till says after the last action through this page model: a toast counts though it
   * stood its seconds and went before a loaded machine let the road look, and so does a line in sight.
   */
  async waitForMessage(pattern, what) {
    return this.toastMark === undefined ? waitForLine(this.driver, pattern, what) : waitForToast(this.driver, this.toastMark, pattern, what);
  }

  /** Before an action: the toasts it raises are kept from here on (`markToasts`). */
  async #noteToasts() {
    // A page between documents has no note to keep: then only a line in sight counts.
    this.toastMark = await markToasts(this.driver).catch(() => undefined);
  }

  /** Taps the toast reading `text` where it stands (`tapToast`). */
  async tapToast(text) {
    await tapToast(this.driver, text);
  }

  async openMore() {
    const more = await this.driver.wait(until.elementLocated(By.xpath(`${CART}//button[normalize-space()='More']`)), 10000, "no More beside the cart");
    await more.click();
  }

  async openHeldSales() {
    await this.openMore();
    await this.driver.findElement(By.xpath("//*[@role='menuitem'][normalize-space()='Held sales']")).click();
    await this.driver.wait(until.elementLocated(find.heading("Held sales")), 10000);
  }

  /** "More", then "Hold sale". */
  async holdFromMenu() {
    await this.#noteToasts();
    await this.openMore();
    await this.driver.findElement(By.xpath("//*[@role='menuitem'][span[normalize-space()='Hold sale']]")).click();
  }

  /** Escape on the held sales' list: it closes. */
  async closeHeldSales() {
    await this.press(Key.ESCAPE);
    await this.driver.wait(async () => (await this.driver.findElements(find.heading("Held sales"))).length === 0, 10000, "Held sales stayed open");
  }

  /** Whether the quantity box of the line `name` has the focus. */
  async qtyBoxFocused(name) {
    return this.driver.executeScript(
      `const a = document.activeElement;
       return !!a && a.getAttribute("aria-label") === "Quantity" && a.closest('[role="group"]')?.getAttribute("aria-label") === arguments[0];`,
      name,
    );
  }

  /** Whether a toast reading `text` is in sight now. */
  async toastShows(text) {
    const words = JSON.stringify(text.replace(/\s+/g, " ").trim());
    const found = await this.driver.findElements(By.xpath(`//*[contains(concat(' ', @class, ' '), ' ui-toast ')][starts-with(normalize-space(), ${words})]`));
    for (const t of found) if (await t.isDisplayed().catch(() => false)) return true;
    return false;
  }

  /** The held sales listed: each entry's text (lines, age, total). */
  async heldSales() {
    return this.driver.executeScript(`return [...document.querySelectorAll('[role="dialog"] ul li button')].map((b) => b.innerText.replace(/\\s+/g, ' ').trim());`);
  }

  /** Opens the first held sale of the list and resumes it once its stock is checked. */
  async resumeFirstHeld() {
    const entry = await this.driver.wait(until.elementLocated(By.xpath(`${DIALOG}//ul//li//button`)), 10000);
    await entry.click();
    await this.driver.wait(until.elementLocated(find.heading("Held sale")), 10000);
    await clickButton(this.driver, "Resume sale", { scope: DIALOG });
  }

  /** The bin of a line at one unit. */
  async binLine(name) {
    await this.#noteToasts();
    await this.driver.findElement(By.xpath(`//*[@role='group'][@aria-label=${JSON.stringify(name)}]//button[@aria-label='Remove']`)).click();
  }

  /** On the manager approval dialog: picks the manager and types their PIN on the pad. */
  async approveAs(managerName, pin) {
    await this.driver.wait(until.elementLocated(find.heading("Manager approval")), 15000, "no manager approval");
    await clickButton(this.driver, managerName, { scope: DIALOG, timeoutMs: 15000 });
    for (const digit of String(pin)) await clickButton(this.driver, digit, { scope: DIALOG });
  }

  /** The tiles' pictures as loaded: their addresses and natural widths. */
  async tilePictures() {
    return this.driver.executeScript(`
      return [...document.querySelectorAll('.till-tile')].map((t) => {
        const img = t.querySelector('img');
        return { name: t.getAttribute('aria-label'), src: img ? img.getAttribute('src') : null, loaded: !!img && img.complete && img.naturalWidth > 0 };
      });`);
  }

  async lineShows(pattern) {
    return lineOnScreen(this.driver, pattern);
  }

  async waitFor(check, what, timeoutMs = 20000) {
    try {
      return await this.driver.wait(settled(check), timeoutMs, what);
    } catch (e) {
      // What the till told the cashier meanwhile (a toast, an alert, a dialog over it) is what explains the wait.
      const said = await this.driver
        .executeScript(`return [...document.querySelectorAll('[role="status"], [role="alert"], [aria-modal="true"]')].map((n) => n.innerText.trim()).filter(Boolean);`)
        .catch(() => []);
      if (e instanceof Error && said.length > 0) e.message += ` (on screen: ${said.join(" | ")})`;
      throw e;
    }
  }
}
