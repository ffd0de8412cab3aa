// The campaigns section: a new campaign made through its form and products added to it, in what an
// owner does.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";

const { By, until } = webdriver;

const DIALOG = "//*[@role='dialog']";

export class CampaignsPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async open() {
    await openSection(this.driver, "campaigns");
    await this.driver.wait(until.elementLocated(find.heading("Campaigns")), 30000, "the campaigns section did not show");
    return this;
  }

  /** Picks the option reading `text` in the select named `label`. */
  async choose(label, text) {
    const select = await this.driver.findElement(By.css(`select[aria-label="${label}"]`));
    await select.findElement(By.xpath(`.//option[normalize-space()=${JSON.stringify(text)}]`)).click();
  }

  /**
   * Fills the new-campaign form and saves it; answers once the products dialog shows. With `banner`
   * (a picture's path) the file is picked as the chooser would hand it over, and `onBanner` is given
   * the form's picture once it has loaded, before the save.
   */
  async create({ name, kind, value, saveAs, banner = null, onBanner = async () => {} }) {
    await clickButton(this.driver, "New campaign");
    const field = await this.driver.wait(until.elementLocated(find.field("Campaign name")), 10000);
    await field.sendKeys(name);
    await this.choose("Discount kind", kind);
    await (await this.driver.findElement(find.field("Discount value"))).sendKeys(String(value));
    await this.choose("Save as", saveAs);
    if (banner) {
      await (await this.driver.findElement(By.css('input[type="file"][aria-label="Choose banner"]'))).sendKeys(banner);
      await onBanner(await loadedPicture(this.driver, `${DIALOG}//*[contains(@class,'campaigns-banner')]//img`, "the banner in the campaign form", 60000));
    }
    await clickButton(this.driver, "Save", { scope: DIALOG });
    await waitForLine(this.driver, /^Campaign created$/, "the campaign created");
    await this.driver.wait(until.elementLocated(find.heading(`${name}: products`)), 20000, "the products dialog did not open");
  }

  /**
   * Finds a product by name in the products dialog, ticks it and adds it. The product is ticked once
   * the list shows what was typed: the list first shown (every product) is replaced by the search's
   * answer, and the dialog takes another height and place, so a tick aimed at the first list lands
   * beside the product.
   */
  async addProduct(productName) {
    const search = await this.driver.findElement(find.field("Search products"));
    await search.sendKeys(productName);
    let shown = [];
    await this.driver
      .wait(async () => {
        shown = await this.offered();
        return shown.includes(productName) && shown.every((name) => name.toLowerCase().includes(productName.toLowerCase()));
      }, 20000)
      .catch(() => {
        throw new Error(`the products offered did not come to those named like "${productName}": they are ${JSON.stringify(shown)}`);
      });
    const box = await this.driver.findElement(By.xpath(`${DIALOG}//section[h3[normalize-space()='Add products']]//label[normalize-space()=${JSON.stringify(productName)}]//input[@type='checkbox']`));
    await box.click();
    await clickButton(this.driver, "Add 1", { scope: DIALOG });
    await waitForLine(this.driver, /^1 item added to campaign$/, "the product added");
  }

  /** The names the products dialog offers under "Add products", in one reading. */
  async offered() {
    return this.driver.executeScript(
      `const list = [...document.querySelectorAll("[role='dialog'] section")].find((s) => s.querySelector("h3")?.textContent.trim() === "Add products");
       return list ? [...list.querySelectorAll("li label")].map((l) => l.textContent.trim()) : [];`,
    );
  }

  async closeProducts() {
    await clickButton(this.driver, "Done", { scope: DIALOG });
  }
}

/**
 * The first picture at `xpath` once it has loaded: its address and natural width. Waits up to
 * `timeoutMs`, telling what it last saw when it gives up.
 */
export async function loadedPicture(driver, xpath, what, timeoutMs = 30000) {
  let last = null;
  try {
    return await driver.wait(async () => {
      last = await driver.executeScript(
        `const img = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
         return img ? { src: img.getAttribute("src"), width: img.complete ? img.naturalWidth : 0 } : null;`,
        xpath,
      );
      return last && last.width > 0 ? last : false;
    }, timeoutMs);
  } catch (e) {
    throw new Error(`${what} did not show (${e instanceof Error ? e.message : e}); it showed ${JSON.stringify(last)}`);
  }
}
