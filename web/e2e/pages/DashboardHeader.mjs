// The dashboard's header: the shop's name and "Sign out".
import webdriver from "selenium-webdriver";
import { clickButton } from "../lib/screen.mjs";

const { By } = webdriver;

export class DashboardHeader {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Waits until the header names the shop `name`. */
  async waitForShop(name, timeoutMs = 30000) {
    let last = "";
    await this.driver
      .wait(async () => {
        const header = (await this.driver.findElements(By.css("header")))[0];
        last = header ? String(await this.driver.executeScript("return arguments[0].innerText;", header)) : "";
        return last.split("\n").some((l) => l.trim() === name);
      }, timeoutMs)
      .catch(() => {
        throw new Error(`the header does not name the shop "${name}"; it reads: ${last}`);
      });
    return this;
  }

  signOut() {
    return clickButton(this.driver, "Sign out", { scope: "//header" });
  }
}
