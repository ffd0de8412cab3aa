// The dashboard's header: the shop's name and "Sign out".
import { clickButton } from "../lib/screen.mjs";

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
        // The page may be replaced under the driver while it starts: read it afresh each time.
        last = String(await this.driver.executeScript('const h = document.querySelector("header"); return h ? h.innerText : "";').catch(() => ""));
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
