// The owner edits their profile from the account menu: a form that refuses an empty name, a cancel that
// forgets what was typed, a save that trims what it keeps, and a new picture. The saved profile is still
// there once the page is read anew, reaches the backend, and shows on a second computer signed in as the
// same person.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import pngjs from "pngjs";
import { removeOnExit, waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { find } from "../lib/find.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { ProfilePage } from "../pages/ProfilePage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";

const NAME = "Amara Okafor-Bello";
const PHONE = "+234 801 555 0101";
const ADDRESS = ["14 Marina Road", "Lagos Island", "Nigeria"];
const SAVED = { "Full name": NAME, "Phone number": PHONE, Address: ADDRESS.join("\n") };
const DIALOG = "//*[@role='dialog']";
const FROM_CACHE = (p) => p.src.startsWith("brenvik-media:");

/** A 600 × 600 portrait: a dark frame around a light square, as a phone's photo would be cropped. */
function portraitFile(dir) {
  const { PNG } = pngjs;
  const png = new PNG({ width: 600, height: 600 });
  for (let y = 0; y < 600; y++) {
    for (let x = 0; x < 600; x++) {
      const inside = x > 150 && x < 450 && y > 150 && y < 450;
      png.data.set(inside ? [230, 190, 150, 255] : [40, 60, 90, 255], (y * 600 + x) * 4);
    }
  }
  const path = join(dir, "portrait.png");
  writeFileSync(path, PNG.sync.write(png));
  return path;
}

describe("editing the profile", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let office;
  let userId;

  let mediaEnv;

  before(async () => {
    const mediaDir = mkdtempSync(join(tmpdir(), "brenvik-profile-cdn-"));
    removeOnExit(mediaDir);
    h = await Harness.open("profile-edit", { doubleArgs: ["--media-dir", mediaDir] });
    mediaEnv = {
      BRENVIK_MEDIA_BASE: readFileSync(join(mediaDir, "media-base"), "utf8"),
      BRENVIK_TEST_HOOKS: "1",
      BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem"),
    };
    office = await h.startProgram("office", { env: mediaEnv });
    await office.resize(1280, 800);
    userId = (await signInThroughDouble(office, h.double)).user.id;
    await new SyncOverlay(office.driver).waitUntilShopIsSetUp(90000);
  });
  after(async () => h?.close());

  test("the profile opens from the account menu with the account's row", async () => {
    const profile = await new ProfilePage(office.driver).openFromMenu();
    await profile.waitForRows({ "Full name": "Amara Okafor", "Phone number": "+2348000000001", Address: "Not set" });
    assert.deepEqual((await profile.headLines()).slice(0, 3), ["AO", "Amara Okafor", "owner@shop.test"]);
    assert.deepEqual(await profile.availability(), { on: false, movable: false, line: "Hidden from recruiters" });
    await office.screenshot("01-profile");
  });

  test("the form refuses an empty name, and Cancel forgets what was typed", async () => {
    const profile = new ProfilePage(office.driver);
    await profile.edit();
    assert.equal(await profile.value("Full name"), "Amara Okafor");
    assert.equal(await profile.canSave(), false, "nothing changed yet");
    await profile.type("Full name", "");
    await office.driver.wait(async () => (await profile.errors()).includes("Name is required"), 5000, "the empty name was not refused");
    assert.equal(await profile.canSave(), false, "an empty name can be saved");
    await office.screenshot("02-name-required");
    await profile.type("Phone number", "0700 000 0000");
    await profile.cancel();
    await profile.waitForRows({ "Full name": "Amara Okafor", "Phone number": "+2348000000001" });
  });

  test("leaving the form with changes asks first; once left, the profile opens as saved", async () => {
    const { driver } = office;
    const profile = new ProfilePage(driver);
    await profile.edit();
    await profile.type("Phone number", "0700 000 0000");
    const menu = await new SideMenu(driver).open();
    await menu.choose("Overview");
    await waitForLine(driver, "You have unsaved changes. Leave without saving?", "the question before leaving");
    await office.screenshot("03-leave-question");
    await clickButton(driver, "Stay", { scope: DIALOG });
    assert.equal(await profile.value("Phone number"), "0700 000 0000", "staying kept what was typed");
    // Switching shop from the account menu leaves the screen too.
    await new DashboardHeader(driver).choose("Switch shop");
    await waitForLine(driver, "You have unsaved changes. Leave without saving?", "the question before switching shop");
    await clickButton(driver, "Stay", { scope: DIALOG });
    assert.equal(await profile.value("Phone number"), "0700 000 0000", "staying kept what was typed");

    await (await new SideMenu(driver).open()).choose("Overview");
    await clickButton(driver, "Leave", { scope: DIALOG });
    await driver.wait(async () => (await driver.findElements(find.heading("Profile"))).length === 0, 10000, "the profile stayed");
    await profile.openFromMenu();
    assert.equal((await driver.findElements(find.button("Save changes"))).length, 0, "the profile opened in edit mode");
    await profile.waitForRows({ "Full name": "Amara Okafor", "Phone number": "+2348000000001" });
  });

  test("the edited profile is saved, trimmed, and said so", async () => {
    const profile = new ProfilePage(office.driver);
    await profile.edit();
    await profile.type("Full name", NAME);
    await profile.type("Phone number", `  ${PHONE}  `);
    await profile.type("Address", ADDRESS.join("\n"));
    await profile.toggleAvailability();
    assert.deepEqual(await profile.availability(), { on: true, movable: true, line: "Visible to opportunity matches" });
    await office.screenshot("04-edited");
    await profile.save();
    await office.screenshot("05-saved");
    const row = await h.double.row("users", userId);
    assert.equal(row.full_name, NAME);
    assert.equal(row.phone_number, PHONE);
    assert.equal(row.address, ADDRESS.join("\n"));
    assert.equal(Number(row.open_for_roles), 1);

    await profile.waitForRows(SAVED);
    assert.deepEqual(await profile.availability(), { on: true, movable: false, line: "Visible to opportunity matches" });
    assert.equal((await profile.headLines())[1], NAME);
    // The header's account button names the person by the name just saved.
    assert.equal(await new DashboardHeader(office.driver).waitForAccount(), NAME);
  });

  test("a picture picked by tapping the initials is uploaded and shown", async () => {
    const profile = new ProfilePage(office.driver);
    await profile.pickPicture(portraitFile(h.tmp));
    await waitForLine(office.driver, "Logo uploaded successfully", "the picture's confirmation", 60000);
    await profile.waitForPicture(FROM_CACHE, "the picture from the media cache");
    const key = await waitFor("the picture on the backend", async () => (await h.double.row("users", userId))?.pfp_key ?? null);
    assert.match(key, new RegExp(userId));
    await office.screenshot("06-picture");
  });

  test("the profile is found again once the page is read anew", async () => {
    await office.driver.navigate().refresh();
    await new DeviceGatePage(office.driver).skipOwnerPrompt();
    await new SyncOverlay(office.driver).waitUntilShopIsSetUp(90000);
    const profile = await new ProfilePage(office.driver).openFromMenu();
    await profile.waitForRows(SAVED);
    assert.equal((await profile.availability()).on, true);
    assert.equal(await new DashboardHeader(office.driver).waitForAccount(), NAME);
    await profile.waitForPicture(FROM_CACHE, "the picture after a reload");
    await office.screenshot("07-after-reload");
  });

  test("a second computer signed in as the same person shows the saved profile", async () => {
    const counter = await h.startProgram("counter", { env: mediaEnv });
    await counter.resize(1280, 800);
    await signInThroughDouble(counter, h.double);
    await new SyncOverlay(counter.driver).waitUntilShopIsSetUp(90000);
    const profile = await new ProfilePage(counter.driver).openFromMenu();
    await profile.waitForRows(SAVED, 60000);
    assert.equal((await profile.availability()).on, true);
    await profile.waitForPicture(FROM_CACHE, "the picture on the second computer");
    await counter.screenshot("08-second-computer");
  });
});
