// The e-mailed six-digit code as every screen that asks for one shows it: a send button, then six boxes.
import webdriver from "selenium-webdriver";
import { find } from "../lib/find.mjs";

const { until } = webdriver;

/** Presses "Send verification code" and waits for the code boxes. */
export async function sendEmailedCode(driver) {
  await driver.findElement(find.button("Send verification code")).click();
  await driver.wait(until.elementLocated(find.field("Verification digit 1 of 6")), 15000, "the code boxes did not show");
}

/** Types the code into the boxes, from the first. */
export async function typeEmailedCode(driver, code) {
  await driver.findElement(find.field("Verification digit 1 of 6")).click();
  await driver.actions().sendKeys(code).perform();
}
