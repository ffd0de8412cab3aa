// How a person gets to a dashboard section: its item in the side menu, its card on the settings hub,
// or, for the few that neither lists, the header's buttons and the links inside screens. The sections
// come from the application's own catalogue (the page hook), as the role roads read it, so a road
// goes by the menu's label and the catalogue's titles rather than by an address.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import webdriver from "selenium-webdriver";
import { settled } from "./find.mjs";
import { clickButton } from "./screen.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { RequestsPage } from "../pages/RequestsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";

const { By } = webdriver;

/** The headings of screens whose own texts name another than the catalogue's title. */
export const OWN_HEADINGS = JSON.parse(readFileSync(new URL("../../test/app/sectionHeadings.json", import.meta.url), "utf8"));

/** Sections that no click reaches on purpose, and why. */
export const UNLINKED = {
  cashSettings: "its settings card shows only while drawer counts are switched on, and they are off in this version",
};

/** Settings cards offered to the shop's owner alone (the sections are open to anyone, the acts are the owner's). */
export const OWNER_ONLY = ["shopHandover", "deleteShop"];

const CATALOGUE = "return window.__brenvikAutomation ? window.__brenvikAutomation.sectionCatalogue() : null;";

/** Where the page is and what it shows, read in one step. */
export const HERE = `
  const h1 = document.querySelector("h1");
  return {
    path: location.pathname.replace(/\\.html$/, ""),
    tab: new URLSearchParams(location.search).get("tab"),
    heading: h1 ? h1.innerText.replace(/\\s+/g, " ").trim() : null,
    locked: !!document.querySelector(".section-locked"),
  };`;

/** Whether a question (a modal dialog) is over the screen. */
const ASKED = `return document.querySelector('[role="alertdialog"], [role="dialog"][aria-modal="true"]') !== null;`;

/** The application's section catalogue, read from the page (the same in every window of one build). */
export async function sectionCatalogue(driver, timeoutMs = 30000) {
  return driver.wait(settled(() => driver.executeScript(CATALOGUE)), timeoutMs, "the page has no section catalogue");
}

/** The heading the section's screen shows. */
export function sectionHeading(section) {
  return OWN_HEADINGS[section.id] ?? section.title;
}

/** The side menu's button is pressed only when the menu is shut; `true` when it was open already. */
async function menuOpen(driver) {
  const toggle = await driver.findElements(By.css("header button[aria-label='Menu']"));
  return toggle.length > 0 && (await toggle[0].getAttribute("aria-expanded")) === "true";
}

/**
 * Presses the settings hub's card for `section`. Its card names it by its title or by the heading of
 * its screen (the "Tax" card opens "Tax Settings"), in the hub's own capitals.
 */
async function pressHubCard(driver, section, timeoutMs) {
  const names = [section.title, sectionHeading(section)].map((t) => t.toLowerCase());
  const card = await driver.wait(
    settled(async () =>
      driver.executeScript(
        `return [...document.querySelectorAll("[data-page='Settings'] .settings-hub-card")]
           .find((b) => arguments[0].includes(b.querySelector("strong").textContent.trim().toLowerCase())) ?? false;`,
        names,
      ),
    ),
    timeoutMs,
    `the settings hub shows no card for ${section.id}`,
  );
  await card.click();
}

/** Waits until the dashboard shows section `id` under `heading`, not its lock screen. */
export async function waitForSection(driver, id, heading, how, timeoutMs = 30000) {
  let last = null;
  await driver
    .wait(
      settled(async () => {
        last = await driver.executeScript(HERE);
        return last.path === "/dashboard" && (last.tab ?? "overview") === id && (last.heading === heading || last.locked);
      }),
      timeoutMs,
    )
    .catch(() => {
      throw new Error(`${how} did not open ${id} ("${heading}"); the page stands at ${JSON.stringify(last)}`);
    });
  assert.equal(last.locked, false, `${how} shows the lock screen of ${id}`);
}

/**
 * Waits until the section the side menu's item `label` leads to shows its screen (or its lock screen),
 * or a question is asked first (unsaved changes): a person acts on the screen they chose, not on the
 * one still shown while it draws. An item no section of the catalogue is listed under leads nowhere
 * to wait for.
 */
export async function waitForMenuChoice(driver, label, timeoutMs = 30000) {
  const section = (await sectionCatalogue(driver, timeoutMs)).find((s) => s.label === label);
  if (!section) return;
  let last = null;
  await driver
    .wait(
      settled(async () => {
        last = await driver.executeScript(HERE);
        if (last.path === "/dashboard" && (last.tab ?? "overview") === section.id && (last.heading === sectionHeading(section) || last.locked)) return true;
        return driver.executeScript(ASKED);
      }),
      timeoutMs,
    )
    .catch(() => {
      throw new Error(`the side menu's "${label}" did not open ${section.id} ("${sectionHeading(section)}"); the page stands at ${JSON.stringify(last)}`);
    });
}

/**
 * Opens the dashboard section `id` as a person does and waits until its screen shows: the side menu's
 * item, the settings hub's card, the overview's "Reports", "Staff Access" on the shop hours, the
 * requests panel's past requests, or the account menu's "Profile" and the links on from it. The side
 * menu is left open or shut as it was found. Answers how the section was reached.
 */
export async function openSection(driver, id, { timeoutMs = 30000 } = {}) {
  const catalogue = await sectionCatalogue(driver, timeoutMs);
  const section = catalogue.find((s) => s.id === id);
  assert.ok(section, `the catalogue has no section ${id}`);
  if (id in UNLINKED) throw new Error(`no click leads to ${id}: ${UNLINKED[id]}`);
  const wasOpen = await menuOpen(driver);
  let how;
  if (section.label !== null) {
    const menu = await new SideMenu(driver).open(timeoutMs);
    await menu.waitForItem(section.label, timeoutMs);
    await menu.choose(section.label);
    how = `the side menu's "${section.label}"`;
  } else if (section.hub === "settings" || OWNER_ONLY.includes(id)) {
    await openSection(driver, "settings", { timeoutMs });
    await pressHubCard(driver, section, timeoutMs);
    how = `the settings card of ${id}`;
  } else if (id === "reports") {
    await openSection(driver, "overview", { timeoutMs });
    await clickButton(driver, "Reports", { scope: "//*[@data-page='Overview']", timeoutMs });
    how = `the overview's "Reports"`;
  } else if (id === "staffAccess") {
    await openSection(driver, "shopHours", { timeoutMs });
    await clickButton(driver, "Staff Access", { timeoutMs });
    how = `Shop Hours' "Staff Access"`;
  } else if (id === "askHistory") {
    await (await new RequestsPage(driver).open(timeoutMs)).seeAllPast();
    how = `the requests panel's "See all past requests"`;
  } else if (id === "ownership") {
    await new DashboardHeader(driver).choose("Profile");
    await clickButton(driver, "Handovers and deleting your account", { timeoutMs });
    how = "the profile's way on to shops and account";
  } else if (id === "deleteAccount") {
    await openSection(driver, "ownership", { timeoutMs });
    await clickButton(driver, "Delete account", { scope: "//*[@data-page='Shops and account']", timeoutMs });
    how = `Shops and account's "Delete account"`;
  } else {
    // The product editor opens on one product: from its panel on the products screen (ProductsPage).
    throw new Error(`no way to ${id} is known here; reach it from the screen that links to it`);
  }
  if (!wasOpen && (await menuOpen(driver))) await new SideMenu(driver).close();
  await waitForSection(driver, id, sectionHeading(section), how, timeoutMs);
  return how;
}
