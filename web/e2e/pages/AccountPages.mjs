// The account's own screens as a person meets them: the terms dialog over the back office, and the
// shop switcher's invitations.
import webdriver from "selenium-webdriver";
import { find, settled } from "../lib/find.mjs";

const { By, until } = webdriver;
const DIALOG = "//*[@role='dialog']";

export class TermsDialog {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Waits for the dialog titled `title` ("Before you start" or "We've updated our terms"). */
  async waitFor(title, timeoutMs = 60000) {
    await this.driver.wait(until.elementLocated(find.heading(title)), timeoutMs, `"${title}" did not show`);
    return this;
  }

  /** The documents listed, by title. */
  async documents() {
    return this.driver.executeScript(`return [...document.querySelectorAll("[role=dialog] .legal-docs li strong")].map((s) => s.innerText.trim());`);
  }

  /** Ticks the agreement and presses "Agree and continue"; waits until the dialog has gone. */
  async agree(timeoutMs = 15000) {
    await this.driver.findElement(By.css("[role=dialog] .legal-agree input[type=checkbox]")).click();
    const button = await this.driver.findElement(find.button("Agree and continue", DIALOG));
    await this.driver.wait(until.elementIsEnabled(button), 5000, "Agree and continue stayed disabled");
    await button.click();
    await this.driver.wait(
      settled(async () => (await this.driver.findElements(By.css("[role=dialog] .legal-docs"))).length === 0),
      timeoutMs,
      "the terms dialog stayed",
    );
  }
}

export class InvitesSheet {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The invitations listed: shop and role. */
  async rows() {
    return this.driver.executeScript(
      `return [...document.querySelectorAll("[role=dialog] .invite-row")].map((li) => ({
         shop: (li.querySelector(".invite-text strong")?.innerText ?? "").trim(),
         role: (li.querySelector(".invite-text span")?.innerText ?? "").trim(),
       }));`,
    );
  }

  async waitForShop(shop, timeoutMs = 20000) {
    await this.driver.wait(settled(async () => (await this.rows()).some((r) => r.shop === shop)), timeoutMs, `no invitation from ${shop}`);
    return this;
  }

  /** Presses "Accept" on the shop's invitation. */
  async accept(shop) {
    const row = await this.driver.findElement(By.xpath(`${DIALOG}//li[contains(@class,'invite-row')][.//strong[normalize-space()='${shop}']]`));
    await row.findElement(find.button("Accept")).click();
  }
}
