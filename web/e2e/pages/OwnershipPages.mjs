// Deleting a shop or the account: the pages and the e-mailed code they ask for.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";

const { until } = webdriver;

/** The e-mailed code every destructive step asks for. */
class CodeForm {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async sendCode() {
    await clickButton(this.driver, "Send code");
    await this.driver.wait(until.elementLocated(find.field("Code from your email")), 15000, "the code field did not show");
  }

  async typeCode(code) {
    await this.driver.findElement(find.field("Code from your email")).click();
    await this.driver.actions().sendKeys(code).perform();
  }
}

export class DeleteShopPage extends CodeForm {

  /** The settings hub's "Delete shop" card (the owner's alone); waits for the shop's check. */
  async open(shopName) {
    await openSection(this.driver, "deleteShop");
    await this.driver.wait(until.elementLocated(find.heading("Delete shop")), 30000, "the delete shop page did not open");
    await waitForLine(this.driver, `Type "${shopName}" to confirm`, "the name field's label");
    return this;
  }

  async typeName(text) {
    const field = await this.driver.findElement(find.field("Corner Shop"));
    await field.click();
    await this.driver.actions().sendKeys(text).perform();
  }


  async deleteShop() {
    await clickButton(this.driver, "Delete shop", { scope: "//main" });
  }
}

export class DeleteAccountPage extends CodeForm {

  /** The profile's way on to "Shops and account", then its "Delete account" (each time anew, so its check is read afresh). */
  async open() {
    await openSection(this.driver, "deleteAccount");
    await this.driver.wait(until.elementLocated(find.heading("Delete account")), 30000, "the delete account page did not open");
    await waitForLine(this.driver, "Shops you own", "the owned shops");
    return this;
  }

  async canDelete() {
    return this.driver.findElement(find.button("Delete my account")).isEnabled();
  }


  async deleteAccount() {
    await clickButton(this.driver, "Delete my account");
  }
}
