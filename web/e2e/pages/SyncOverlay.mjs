// What the dashboard shows over its pages about sync: the first-download card, the status pill
// (bottom left), the offline banner (top) and the conflict chip (bottom right).
import { clickText, lineOnScreen, waitForLine, waitForNoLine } from "../lib/screen.mjs";

export const FIRST_DOWNLOAD_TITLES = ["Setting up your shop", "Waiting for internet", "Setup paused", "Can't open this shop"];
const FIRST_DOWNLOAD = new RegExp(`^(${FIRST_DOWNLOAD_TITLES.join("|")})$`);
const PILL = /^(Sync paused · |Syncing$|Downloading )/;
const CHIP = /^\d+ sync conflicts? · Review$/;

export class SyncOverlay {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** The first-download card's title while it shows, else null. */
  firstDownloadTitle() {
    return lineOnScreen(this.driver, FIRST_DOWNLOAD);
  }

  /** Waits for the first-download card; returns its title. */
  waitForFirstDownload(timeoutMs = 30000) {
    return waitForLine(this.driver, FIRST_DOWNLOAD, "the first-download card", timeoutMs);
  }

  /** Waits until the shop is on this computer: the first-download card has gone. */
  async waitUntilShopIsSetUp(timeoutMs = 60000) {
    await waitForNoLine(this.driver, FIRST_DOWNLOAD, "the first-download card", timeoutMs);
    return this;
  }

  /** The pill's text ("Syncing", "Sync paused · Retrying in 4s", ...), or null when there is none. */
  pill() {
    return lineOnScreen(this.driver, PILL);
  }

  /** Waits for a pill that begins with `prefix`; returns its text. */
  waitForPill(prefix, timeoutMs = 30000) {
    return waitForLine(this.driver, prefix, `the pill "${prefix}…"`, timeoutMs);
  }

  /** Waits until the paused pill has gone. */
  waitUntilNotPaused(timeoutMs = 30000) {
    return waitForNoLine(this.driver, "Sync paused", "the paused pill", timeoutMs);
  }

  /** Clicks the paused pill to retry now. */
  retryNow() {
    return clickText(this.driver, "Sync paused");
  }

  /** The offline banner's text, or null. */
  banner() {
    return lineOnScreen(this.driver, "Offline · ");
  }

  waitForBanner(timeoutMs = 30000) {
    return waitForLine(this.driver, "Offline · ", "the offline banner", timeoutMs);
  }

  waitForNoBanner(timeoutMs = 30000) {
    return waitForNoLine(this.driver, "Offline · ", "the offline banner", timeoutMs);
  }

  /** The conflict chip's text ("1 sync conflict · Review"), or null. */
  conflictChip() {
    return lineOnScreen(this.driver, CHIP);
  }

  waitForConflictChip(timeoutMs = 30000) {
    return waitForLine(this.driver, CHIP, "the conflict chip", timeoutMs);
  }

  waitForNoConflictChip(timeoutMs = 30000) {
    return waitForNoLine(this.driver, CHIP, "the conflict chip", timeoutMs);
  }

  /** Opens the conflicts panel from the chip. */
  async reviewConflicts() {
    await this.waitForConflictChip();
    await clickText(this.driver, (await this.conflictChip()) ?? "");
  }
}
