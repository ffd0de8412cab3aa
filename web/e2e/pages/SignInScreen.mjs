// The sign-in page as a person uses it: the e-mail step, then the code step with its six boxes.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";
import { waitForPage } from "../lib/pageProgress.mjs";
import { replaceText } from "../lib/scanner.mjs";

const { until, By } = webdriver;

export class SignInScreen {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  async waitUntilShown(timeoutMs = 30000) {
    // The program starts first (lib/pageProgress.mjs): `timeoutMs` bounds a page standing elsewhere.
    await waitForPage(this.driver, (s) => s.headings.includes("Welcome back"), "the sign-in page did not show", { elsewhereMs: timeoutMs });
    return this;
  }

  async continueWithEmail(email) {
    const field = await this.driver.findElement(find.field("Email"));
    await replaceText(field, email);
    await this.driver.findElement(find.button("Continue")).click();
    await this.driver.wait(until.elementLocated(find.heading("Check your email")), 15000, "the code step did not show");
  }

  /** The switch line's link: "Sign up" or "Sign in". */
  async switchTo(linkText) {
    await this.clickWhenFree(await this.driver.findElement(By.linkText(linkText)));
  }

  /** "Continue with Google" or "Continue with Apple". */
  async continueWith(provider) {
    await this.clickWhenFree(await this.driver.findElement(find.button(`Continue with ${provider}`)));
  }

  /** The address the code step says the code went to. */
  async codeSentTo() {
    const line = await this.driver.findElement(find.text("We sent a 6-digit code to"));
    return (await line.findElement(By.css("strong")).getText()).trim();
  }

  /** Clicks the first box and types the six digits, as a person does (each digit moves on), then "Sign in". */
  async enterCode(code) {
    await this.clickWhenFree(await this.driver.findElement(find.field("Digit 1 of 6")));
    await this.driver.actions().sendKeys(code).perform();
    const button = await this.driver.findElement(find.button("Sign in"));
    await this.driver.wait(until.elementIsEnabled(button), 5000, "Sign in stayed disabled after six digits");
    await this.clickWhenFree(button);
  }

  /** The sign-up form's two names. */
  async typeNames(first, last) {
    for (const [label, value] of [["First name", first], ["Last name", last]]) await this.driver.findElement(find.field(label)).sendKeys(value);
  }

  /** A new account's verified step: waits for "All set!", answers its lines, and presses "Continue to dashboard". */
  async continueToDashboard(timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(find.heading("All set!")), timeoutMs, "the verified step did not show");
    const lines = await this.driver.executeScript(`return [...document.querySelectorAll(".auth-verified p")].map((p) => p.innerText.trim());`);
    await this.clickWhenFree(await this.driver.findElement(find.button("Continue to dashboard")));
    return lines;
  }

  /** "Terms of Service" or "Privacy Policy" under the form. */
  async openLegal(title) {
    await this.clickWhenFree(await this.driver.findElement(find.button(title)));
  }

  /** Waits for a message (toast or line) reading exactly `text`. */
  async waitForMessage(text, timeoutMs = 15000) {
    await this.driver.wait(until.elementLocated(find.text(text)), timeoutMs, `"${text}" did not show`);
  }

  async boxesSayWrong() {
    return (await this.driver.findElements(find.text("That code is wrong or has expired."))).length > 0;
  }

  async resendCode() {
    const button = await this.driver.wait(until.elementLocated(find.button("Resend code")), 15000, "no Resend code button");
    await this.clickWhenFree(button);
  }

  /** Clicks once no message lies over the control, as a person waits for a toast to go. */
  async clickWhenFree(element, timeoutMs = 10000) {
    await this.driver.wait(
      async () => {
        try {
          await element.click();
          return true;
        } catch (e) {
          if (e?.name === "ElementClickInterceptedError") return false;
          throw e;
        }
      },
      timeoutMs,
      "a message stayed over the control",
    );
  }
}
