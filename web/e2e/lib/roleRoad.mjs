// A role's road through the dashboard: from the overview, by the side menu (its groups and its
// search), the settings hub, the header's buttons and the links inside screens, to every section the
// role may open, with a picture of each landing. The sections come from the application's own
// catalogue (the page hook), the role's rights from the double, so a section added to the catalogue
// with no way to it, or a menu that shows what the role may not open, fails the road. No address is
// typed anywhere: every step is a click or a key.
import assert from "node:assert/strict";
import webdriver from "selenium-webdriver";
import { find, settled } from "./find.mjs";
import { clickButton, clickLocated, screenLines } from "./screen.mjs";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "./harness.mjs";
import { HERE, OWN_HEADINGS, OWNER_ONLY, sectionCatalogue, UNLINKED } from "./sections.mjs";
import { signInThroughDouble } from "./session.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { CategoriesPage } from "../pages/CategoriesPage.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { RequestsPage } from "../pages/RequestsPage.mjs";
import { SalesLogPage } from "../pages/SalesLogPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";

const { By, until } = webdriver;
/** A product of the double's seed, opened in the product editor. */
const PRODUCT = "Rice (small)";

export { OWN_HEADINGS, OWNER_ONLY, UNLINKED };
export const LOCKED_TEXT = "Your role doesn't include this yet. The shop owner can turn it on in Permissions.";

/**
 * The masks a person holds in the double's first shop, read from the double's rows as the server keeps
 * them: every bit for the shop's owner; else their role's, with View added where the role limits a
 * resource to own records or a read window.
 */
export async function rightsOf(double, email) {
  const seed = await double.control("GET", "seed");
  const shop = seed.shops[0];
  const user = seed.users.find((u) => u.email === email);
  assert.ok(user, `the double has no ${email}`);
  const rows = async (table) => (await double.control("GET", `rows?table=${table}`)).rows.filter((r) => !r.deleted_at);
  const link = (await rows("user_shop_roles")).find((r) => r.user_id === user.id && r.shop_id === shop.id);
  const role = link ? (await rows("roles")).find((r) => r.id === link.role_id) : null;
  const masks = {};
  if (shop.owner_id !== user.id && link) {
    for (const p of await rows("role_permissions")) {
      if (p.role_id !== link.role_id) continue;
      const limited = Number(p.view_own_records) === 1 || p.read_window_hours != null;
      masks[p.resource] = Number(p.actions_mask) | (limited && Number(p.actions_mask) > 0 ? 1 : 0);
    }
  }
  return { owner: shop.owner_id === user.id, masks, roleName: role?.name ?? null, name: user.full_name };
}

export class RoleRoad {
  /**
   * @param {import("./program.mjs").ProgramInstance} program
   * @param {{ owner: boolean, masks: Record<string, number> }} rights
   * @param {string} role  the picture names' prefix
   */
  constructor(program, rights, role) {
    this.program = program;
    this.driver = program.driver;
    this.rights = rights;
    this.role = role;
    /** @type {Map<string, string>} section id -> how the road got there */
    this.reached = new Map();
    this.shots = 0;
    /** @type {Array<ReturnType<typeof Object>>} */
    this.catalogue = [];
  }

  /** Reads the application's catalogue from the page. */
  async load() {
    this.catalogue = await sectionCatalogue(this.driver);
    assert.ok(this.catalogue.length > 40, `the catalogue holds ${this.catalogue.length} sections`);
    this.byId = new Map(this.catalogue.map((s) => [s.id, s]));
    return this;
  }

  section(id) {
    const s = this.byId.get(id);
    assert.ok(s, `the catalogue has no section ${id}`);
    return s;
  }

  /** The heading a section's screen shows. */
  heading(id) {
    return OWN_HEADINGS[id] ?? this.section(id).title;
  }

  /** The rule of the section gate, on the double's rights, for the desktop program (no paired till). */
  mayOpen(id) {
    const s = this.section(id);
    if (this.rights.owner || s.right.resource === "any") return true;
    if (((this.rights.masks[s.right.resource] ?? 0) & s.right.mask) !== 0) return true;
    return s.children.some((c) => this.mayOpen(c));
  }

  /** The side menu as the role should see it: groups in order, items it may open, empty groups dropped. */
  expectedMenu() {
    const groups = [];
    for (const s of this.catalogue) {
      if (s.label === null || !this.mayOpen(s.id)) continue;
      let g = groups.find((x) => x.heading === s.group);
      if (!g) groups.push((g = { heading: s.group, items: [] }));
      g.items.push(s.label);
    }
    return groups;
  }

  async here() {
    return this.driver.executeScript(HERE);
  }

  /** Pictures of the landing, at the window's size and at 1024x768. */
  async picture(name) {
    this.shots += 1;
    const file = `${String(this.shots).padStart(2, "0")}-${this.role}-${name}`;
    await this.program.screenshot(file);
    await this.program.screenshotAtSize(`${file}-1024`);
  }

  /**
   * Waits until the dashboard shows section `id` under its heading, not locked; notes how it was
   * reached and takes its pictures. `where` is the path for a section with a page of its own.
   */
  async landed(id, how, { where = "/dashboard", heading = this.heading(id) } = {}) {
    let last = null;
    await this.driver
      .wait(
        settled(async () => {
          last = await this.here();
          return last.path === where && (where !== "/dashboard" || (last.tab ?? "overview") === id) && last.heading === heading;
        }),
        30000,
      )
      .catch(() => {
        throw new Error(`${how} did not land on ${id} ("${heading}" at ${where}); the page stands at ${JSON.stringify(last)}`);
      });
    assert.equal(last.locked, false, `${how} shows the lock screen for ${id}, which the role may open`);
    if (!this.reached.has(id)) this.reached.set(id, how);
    await this.picture(id);
    return last;
  }

  /** Waits until a section that the role may not open shows the lock screen with the role's name. */
  async lockedAt(id, how) {
    let lines = [];
    await this.driver
      .wait(
        settled(async () => {
          const at = await this.here();
          if ((at.tab ?? "overview") !== id || !at.locked) return false;
          lines = await screenLines(this.driver, By.css(".section-locked"));
          return true;
        }),
        30000,
      )
      .catch(() => {
        throw new Error(`${how} did not show the lock screen of ${id}`);
      });
    assert.equal(lines[0], this.section(id).title, JSON.stringify(lines));
    assert.ok(lines.includes(LOCKED_TEXT), JSON.stringify(lines));
    if (this.rights.roleName) assert.equal(lines.at(-1), this.rights.roleName, `the lock screen names another role: ${JSON.stringify(lines)}`);
    await this.picture(`${id}-locked`);
    return lines;
  }

  menu() {
    return new SideMenu(this.driver);
  }

  /** Opens a menu item as a person does: the header's Menu button when the menu is closed, then the item. */
  async choose(label) {
    await (await this.menu().open()).choose(label);
  }

  /**
   * The side menu: the groups show exactly what the role may open; every item opens its section. The
   * menu search (its first result taken with Enter) finds the logs.
   */
  async walkMenu() {
    const menu = await this.menu().open();
    const expected = this.expectedMenu();
    const last = expected.at(-1)?.items.at(-1);
    if (last) await menu.waitForItem(last);
    assert.deepEqual(await menu.groups(), expected, "the side menu does not show what the role may open");
    for (const s of this.catalogue) {
      if (s.label === null || !this.mayOpen(s.id)) continue;
      await this.choose(s.label);
      await this.landed(s.id, `the side menu's "${s.label}"`);
    }

    const logs = this.catalogue.filter((s) => s.label?.toLowerCase().includes("log") && this.mayOpen(s.id));
    await this.menu().open();
    assert.deepEqual(await this.menu().search("LOG"), logs.map((s) => s.label), "the menu search for LOG");
    await this.menu().openFirstResult();
    await this.landed(logs[0].id, `the menu search's first result for LOG`);
  }

  /**
   * The settings hub: it shows a card for each child the role may open (and the owner's own cards to
   * the owner), and each card opens its section; "Shop Hours" leads on to "Staff Access". A card
   * switched off is not shown.
   */
  async walkSettings() {
    if (!this.mayOpen("settings")) return;
    await this.choose("Settings");
    await this.landed("settings", "the side menu's Settings");
    const expected = [
      ...this.section("settings").children.filter((id) => this.mayOpen(id) && !(id in UNLINKED)),
      ...(this.rights.owner ? OWNER_ONLY : []),
    ];
    const cards = await this.hubCards(expected.length);
    const viaHub = [];
    for (const card of cards) {
      if ((await this.here()).tab !== "settings") {
        await this.choose("Settings");
        await this.hubCards(expected.length);
      }
      const button = By.xpath(`//*[@data-page='Settings']//button[.//strong[normalize-space()=${JSON.stringify(card)}]]`);
      await this.driver.findElement(button).click();
      const id = await this.landedSomewhere(`the settings card "${card}"`, "settings");
      viaHub.push(id);
      if (id === "shopHours") {
        await clickButton(this.driver, "Staff Access");
        await this.landed("staffAccess", "Shop Hours' Staff Access");
      }
    }
    assert.deepEqual([...viaHub].sort(), [...expected].sort(), "the settings cards do not lead to what the role may open there");
    return viaHub;
  }

  /**
   * The hub's cards by their titles, once it shows `count` of them: the hub reads the person's rights
   * as it opens, and shows the cards open to anyone first.
   */
  async hubCards(count) {
    let titles = [];
    await this.driver
      .wait(
        settled(async () => {
          titles = await this.driver.executeScript(
            "return [...document.querySelectorAll(\"[data-page='Settings'] .settings-hub-card strong\")].map((s) => s.textContent.trim());",
          );
          return titles.length === count;
        }),
        15000,
      )
      .catch(() => {
        throw new Error(`the settings hub shows ${JSON.stringify(titles)}, not ${count} cards`);
      });
    return titles;
  }

  /** After a click away from section `from` that opens some dashboard section: which one, checked as `landed` checks it. */
  async landedSomewhere(how, from) {
    let to = null;
    await this.driver.wait(settled(async () => ((to = (await this.here()).tab) !== from ? to : false)), 15000, `${how} opened nothing`);
    assert.ok(this.byId.has(to), `${how} opened "${to}", which is no section`);
    await this.landed(to, how);
    return to;
  }

  /** The account menu's "Profile", on to "Shops and account" and its "Delete account". */
  async walkAccount() {
    await new DashboardHeader(this.driver).choose("Profile");
    await this.landed("account", "the account menu's Profile");
    await clickButton(this.driver, "Handovers and deleting your account");
    await this.landed("ownership", "the profile's way on to shops and account");
    await clickButton(this.driver, "Delete account", { scope: "//*[@data-page='Shops and account']" });
    await this.landed("deleteAccount", "Shops and account's Delete account");
  }

  /** The header's requests panel, and from its Done box the past requests. */
  async walkRequests() {
    const requests = await new RequestsPage(this.driver).open();
    const panel = await requests.readPanel();
    assert.ok(panel.length > 0, "the requests panel is empty");
    await this.picture("requests-panel");
    await requests.seeAllPast();
    await this.landed("askHistory", "the requests panel's See all past requests");
  }

  /** The header's bell, for those who may open the online orders: its "See all" opens them. */
  async walkOrdersBell() {
    const bell = By.css("header .orders-bell-button");
    if (!this.mayOpen("orders")) {
      assert.equal((await this.driver.findElements(bell)).length, 0, "the bell shows to someone who may not open the orders");
      return;
    }
    await this.driver.wait(until.elementLocated(bell), 30000, "the header has no bell");
    await clickLocated(this.driver, bell, "the bell stayed covered", 30000);
    const seeAll = By.css("header .orders-bell-panel .orders-link");
    await this.driver.wait(until.elementLocated(seeAll), 10000, "the bell's list did not open");
    await this.picture("orders-bell");
    await this.driver.findElement(seeAll).click();
    await this.landed("orders", "the bell's See all");
  }

  /**
   * The product editor from a product's panel on the products screen, and back with its Close; a role
   * that may not edit products finds no Edit there.
   */
  async walkProductEditor(productName) {
    const products = await new ProductsPage(this.driver).open();
    await products.openProduct(productName);
    await this.driver.wait(() => products.panelOffers("Prices"), 15000, "the product's panel shows no Prices");
    await this.picture("product-panel");
    if (!this.mayOpen("editProduct")) {
      assert.equal(await products.panelOffers("Edit"), false, "the product's panel offers Edit to a role that may not edit");
      return;
    }
    await products.pressInPanel("Edit");
    await this.landed("editProduct", "the product panel's Edit", { where: "/edit-product" });
    await clickButton(this.driver, "Close");
    await this.driver.wait(until.elementLocated(find.heading("Products")), 15000, "Close did not return to the products");
  }

  /** Costs and profit show to the owner and to those who may read the finances. */
  seesCosts() {
    return this.rights.owner || ((this.rights.masks.finances ?? 0) & 1) !== 0;
  }

  /**
   * The catalogue offers only what the role may do: the categories screen a change only with its
   * inventory right (add 2, rename 4, delete 8, organise 2 and 4), the products list and a product's
   * panel cost and profit only to those who see costs.
   */
  async walkCatalogueOffers(productName) {
    const inventory = this.rights.owner ? 15 : (this.rights.masks.inventory ?? 0);
    if (this.mayOpen("categories")) {
      await this.choose("Categories");
      await this.landed("categories", "the side menu's Categories");
      const want = [["Add category", 2], ["Organise", 6], ["Rename", 4], ["Delete", 8]].filter(([, bits]) => (inventory & bits) === bits).map(([w]) => w);
      // The screen offers its changes once it has read the person's rights: waited for, then compared.
      const page = new CategoriesPage(this.driver);
      let offered = [];
      await this.driver.wait(settled(async () => JSON.stringify((offered = await page.offered())) === JSON.stringify(want)), 15000).catch(() => {});
      assert.deepEqual(offered, want, "the categories screen's changes");
    }
    if (!this.mayOpen("products")) return;
    const sees = this.seesCosts();
    const products = await new ProductsPage(this.driver).open();
    // The list is read before a product opens: beside an open panel a narrow list keeps only its
    // name, price and stock, whoever looks.
    await products.search(productName);
    await products.waitForRows((ids) => ids.length === 1, `the search for ${productName} did not narrow the list to it`);
    // A list beside the docked menu folds its default figure columns, so what the role may see of costs
    // is read from what "Toggle columns" offers, and the list must never show a cost to one who may not.
    let heads = [];
    let offered = [];
    await this.driver
      .wait(
        settled(async () => {
          heads = await products.columns();
          offered = await products.offeredColumns();
          return heads.includes("Price") && offered.includes("Profit (all time)") === sees && (sees || !heads.includes("Profit (all time)"));
        }),
        15000,
      )
      .catch(() => assert.fail(`the list's columns ${JSON.stringify(heads)} and its offered columns ${JSON.stringify(offered)} ${sees ? "lack" : "show"} Profit (all time)`));
    await this.picture("product-list-costs");
    await products.openProduct(productName);
    const figures = (labels) => ["Cost", "Profit (all time)"].filter((l) => labels.includes(l));
    const want = sees ? ["Cost", "Profit (all time)"] : [];
    let labels = [];
    await this.driver
      .wait(settled(async () => (labels = await products.panelLabels()).includes("Price") && figures(labels).length === want.length), 15000)
      .catch(() => {});
    assert.ok(labels.includes("Price"), `the product's panel shows no Price: ${labels}`);
    assert.deepEqual(figures(labels), want, `the panel's figures: ${labels}`);
    await this.picture("product-panel-costs");
  }

  /** "My day" from the sales log's head. */
  async walkMyDay() {
    if (!this.mayOpen("salesLogs")) return;
    const log = await new SalesLogPage(this.driver).open();
    await log.openMyDay();
    let at = null;
    await this.driver.wait(settled(async () => (at = await this.here()).path === "/dashboard/my-day"), 15000, "My day has no page of its own");
    assert.equal(at.heading, "My day");
    await this.picture("my-day");
    this.reached.set("myDay", "the sales log's My day");
  }

  /**
   * From the overview, every card and announcement that leads somewhere opens a section the role may
   * open, never a lock screen: the "Expiring" card (one batch expires soon) opens the expiring stock
   * with the products for a role that may read them (its hint to click a batch only for a role that
   * may change the stock) and is no link otherwise; "Reports" opens the
   * shop's reports for a role that may read them and is not there otherwise.
   */
  async walkOverview() {
    const overview = async () => {
      await this.choose("Overview");
      await this.landed("overview", "the side menu's Overview");
    };
    await overview();
    const card = By.xpath("//*[@data-page='Overview']//*[@aria-label='Expiring'][.//*[contains(@class, 'home-card-value')][normalize-space()='1']]");
    const element = await this.driver.wait(until.elementLocated(card), 60000, "the overview never counted the expiring batch");
    const link = (await element.getTagName()).toLowerCase() === "button";
    assert.equal(link, this.mayOpen("products"), link ? "the Expiring card leads a role that may not open the products" : "the Expiring card opens nothing for a role that may read the products");
    if (link) {
      await element.click();
      await this.landed("products", "the overview's Expiring card", { heading: "Expiring Stock" });
      // The batch's cost shows only to those who see costs.
      let heads = [];
      await this.driver
        .wait(settled(async () => (heads = await this.driver.executeScript("return [...document.querySelectorAll(\"[data-page='Products'] th\")].map((t) => t.textContent.trim());")).includes("Left")), 15000)
        .catch(() => assert.fail(`the expiring list shows no batch: ${JSON.stringify(heads)}`));
      assert.equal(heads.includes("Cost each"), this.seesCosts(), `the expiring list's columns ${JSON.stringify(heads)}`);
      // The list tells of marking down and writing off only those whose inventory right allows them.
      const changes = this.rights.owner || ((this.rights.masks.inventory ?? 0) & 4) !== 0;
      // Waited for, as the list shows its hint once it has read the person's rights, then compared.
      const want = changes ? ["Click a batch to mark it down or write it off."] : [];
      let hints = [];
      const readHints = () => this.driver.executeScript("return [...document.querySelectorAll(\"[data-page='Products'] p\")].map((p) => p.textContent.trim()).filter((t) => /^Click a batch/.test(t));");
      await this.driver.wait(settled(async () => JSON.stringify((hints = await readHints())) === JSON.stringify(want)), 15000).catch(() => {});
      assert.deepEqual(hints, want, "the expiring list's hint");
      await overview();
    }

    const ways = /** @type {string[][]} */ (
      await this.driver.executeScript(`
        const page = document.querySelector("[data-page='Overview']");
        return [
          ...[...page.querySelectorAll("button.home-card-link")].map((b) => ["card", b.getAttribute("aria-label")]),
          ...[...page.querySelectorAll(".announcements button")].map((b) => ["announcement", b.textContent.trim()]),
        ];`)
    );
    for (const [kind, label] of ways) {
      if (kind === "card" && label === "Expiring") continue;
      const how = `the overview's ${kind} "${label}"`;
      const way = kind === "card"
        ? By.xpath(`//*[@data-page='Overview']//button[contains(@class, 'home-card-link')][@aria-label=${JSON.stringify(label)}]`)
        : By.xpath(`//*[@data-page='Overview']//*[contains(@class, 'announcements')]//button[normalize-space()=${JSON.stringify(label)}]`);
      await this.driver.wait(until.elementLocated(way), 15000, `${how} is gone`).then((e) => e.click());
      await this.landedSomewhere(how, "overview");
      await overview();
    }

    const reports = find.button("Reports", "//*[@data-page='Overview']");
    if (!this.mayOpen("reports")) {
      assert.equal((await this.driver.findElements(reports)).length, 0, "the overview offers the reports to a role that may not read them");
      return;
    }
    await clickButton(this.driver, "Reports", { scope: "//*[@data-page='Overview']" });
    await this.landed("reports", "the overview's Reports");
  }

  /** Every section the role may open was reached, but those left unlinked on purpose (and the owner's alone). */
  unreached() {
    return this.catalogue
      .map((s) => s.id)
      .filter((id) => this.mayOpen(id) && !this.reached.has(id) && !(id in UNLINKED) && (this.rights.owner || !OWNER_ONLY.includes(id)));
  }

  /** Sections the role may not open: none was reached, and none is in the menu (checked by walkMenu). */
  forbidden() {
    return this.catalogue.map((s) => s.id).filter((id) => !this.mayOpen(id));
  }

}

/** Days on this computer's calendar, as the program started here counts them. */
function dayAhead(n) {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** One batch with stock left expires in ten days, so the overview's Expiring card has something to open. */
export async function expiringBatch(double) {
  const shop = (await double.control("GET", "seed")).shops[0];
  const batch = (await double.control("GET", "rows?table=stock_batches")).rows.find((b) => !b.deleted_at && b.qty_remaining > 0);
  assert.ok(batch, "the seed holds a batch with stock");
  await double.change("stock_batches", { ...batch, expiry_date: dayAhead(10) }, shop.id);
}

/**
 * Signs `email` in on the program. Staff need a computer the shop trusts: the owner signs in first,
 * adds it as a trusted device and signs out, as a shop does with a new computer.
 */
export async function signInAs(program, double, email) {
  if (email === "owner@shop.test") {
    await signInThroughDouble(program, double);
    return;
  }
  await signInThroughDouble(program, double, {}, { gate: "later" });
  const gate = new DeviceGatePage(program.driver);
  assert.equal((await gate.settle()).view, "owner-prompt");
  await gate.addAsTrusted();
  await gate.waitFor("Device trusted");
  await gate.continue();
  await gate.waitUntilGone();
  const header = new DashboardHeader(program.driver);
  await header.waitForAccount(60000);
  await header.signOut();
  await new SignInScreen(program.driver).waitUntilShown(60000);
  await signInThroughDouble(program, double, { email });
}

/**
 * The road of the person `email` (`role` names the pictures): signed in, from the overview to every
 * section the role may open, and a check that none was left without a way to it.
 */
export function roleRoad(role, email) {
  describe(`the ${role}'s road to every section`, { skip: missingForScreens() ?? false }, () => {
    /** @type {Harness} */
    let h;
    /** @type {RoleRoad} */
    let road;

    before(async () => {
      h = await Harness.open(`role-${role}`);
      await expiringBatch(h.double);
      const program = await h.startProgram(role);
      await program.resize(1280, 800);
      await signInAs(program, h.double, email);
      road = new RoleRoad(program, await rightsOf(h.double, email), role);
      await road.load();
      await road.landed("overview", "the start");
    });
    after(async () => h?.close());

    test("the side menu lists what the role may open, and each item and the menu search open their section", async () => {
      await road.walkMenu();
    });

    test("the overview, the settings hub, the header's buttons and links inside screens lead to the rest", async () => {
      await road.walkOverview();
      await road.walkSettings();
      await road.walkAccount();
      await road.walkRequests();
      await road.walkOrdersBell();
      await road.walkProductEditor(PRODUCT);
      await road.walkMyDay();
    });

    test("the catalogue offers the role only the changes it may make, and costs only to those who may see them", async () => {
      await road.walkCatalogueOffers(PRODUCT);
    });

    test("every section the role may open was reached by clicks and keys", () => {
      assert.deepEqual(road.unreached(), [], `no way was found to these sections; reached: ${JSON.stringify([...road.reached])}`);
      for (const id of road.forbidden()) assert.ok(!road.reached.has(id), `${id} opened for a role that may not open it`);
    });
  });
}
