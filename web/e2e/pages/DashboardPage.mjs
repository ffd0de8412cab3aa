// The dashboard as far as it is built: the header with the shop's name, and the page under it.
import webdriver from "selenium-webdriver";

const { until, By } = webdriver;

export class DashboardPage {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Waits until the dashboard shows the shop's name in its header; returns the name. */
  async waitForShop(timeoutMs = 60000) {
    const name = await this.driver.wait(until.elementLocated(By.css('[data-testid="shop-name"]')), timeoutMs, "the dashboard did not show");
    let text = "";
    await this.driver.wait(async () => (text = (await name.getText()).trim()) !== "", timeoutMs, "the dashboard never named its shop");
    return text;
  }

  /** Whether the lost-till screen is over the page. */
  async tillIsLost() {
    return (await this.driver.findElements(By.xpath("//*[normalize-space()='This till needs to reconnect']"))).length > 0;
  }
}
