// A computer becomes a shop till: it shows a pairing code, the owner adds it from their own account,
// and the till opens on a database of its own; after a restart its key still proves it is the same
// device.
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { TillLostScreen } from "../pages/TillLostScreen.mjs";
import { TillSetupPage } from "../pages/TillSetupPage.mjs";
import { ownerAddsTill } from "../lib/tills.mjs";
import { waitForLocalStorageOnDisk } from "../lib/webStorage.mjs";

const missing = missingForScreens();
const RECORD_KEY = "brenvik.till";

/** The public half of the device key kept in the web view's indexed database, as base64 SPKI. */
async function storedPublicKey(program) {
  await program.useWindow("main");
  return program.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const open = indexedDB.open("brenvik-till", 1);
    open.onerror = () => done(null);
    open.onsuccess = () => {
      const get = open.result.transaction("keys").objectStore("keys").get("till");
      get.onerror = () => done(null);
      get.onsuccess = async () => {
        const pair = get.result;
        if (!pair) return done(null);
        const spki = new Uint8Array(await crypto.subtle.exportKey("spki", pair.publicKey));
        done(JSON.stringify({ spki: btoa(String.fromCharCode(...spki)), extractable: pair.privateKey.extractable }));
      };
    };
  `).then((text) => (text ? JSON.parse(String(text)) : null));
}

async function storedRecord(program) {
  await program.useWindow("main");
  const text = await program.driver.executeScript("return localStorage.getItem(arguments[0]);", RECORD_KEY);
  return text ? JSON.parse(String(text)) : null;
}

const requestsTo = async (double, path, since) =>
  (await double.control("GET", `requests?since=${since}`)).requests.filter((r) => r.path === path);

describe("till pairing", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let deviceId;
  before(async () => {
    h = await Harness.open("till-pairing");
  });
  after(async () => {
    await h?.close();
  });

  test("the till shows its code, the owner adds it, and the till opens on the device's own database", async () => {
    const till = await h.startProgram("till");
    await till.driver.manage().window().setRect({ x: 0, y: 0 });
    await till.resize(1280, 800);
    await new SignInScreen(till.driver).waitUntilShown();
    const setup = await new TillSetupPage(till.driver).open();
    const code = await setup.readCode();
    await setup.waitForStatus("Waiting for approval…");
    await till.screenshot("till-setup-code");

    const { till: added } = await ownerAddsTill(h.double, code, "Front till");
    assert.equal(added.name, "Front till");
    deviceId = added.id;

    // The till switches to its own database and loads again on the way.
    await new DashboardHeader(till.driver).waitForShop("Corner Shop", 60000);
    await till.screenshot("till-paired-dashboard");
    const record = await storedRecord(till);
    assert.equal(record.session.deviceId, deviceId);
    assert.equal(record.session.deviceName, "Front till");
    // The person's tokens went with the pairing; the sales database is the device's.
    assert.equal(await till.driver.executeScript("return localStorage.getItem('brenvik.auth.tokens');"), null);
    assert.equal(readFileSync(join(till.dataDir, "active_user"), "utf8").trim(), `device-${deviceId}`);
    assert.ok(existsSync(join(till.dataDir, "users", `device-${deviceId}.db`)));
    // The key lives in the web view's storage, which only this account can read.
    assert.equal(statSync(join(till.dataDir, "webview")).mode & 0o777, 0o700);
  });

  test("after a restart the till's key still signs a refresh the backend accepts", async () => {
    const [first] = h.programs;
    assert.ok(deviceId, "the till was paired");
    // Its token runs out while the program is closed.
    const key = await storedPublicKey(first);
    assert.equal(key?.extractable, false);
    const record = await storedRecord(first);
    record.login.accessExpiresAt = new Date(Date.now() - 60_000).toISOString();
    await first.driver.executeScript("localStorage.setItem(arguments[0], arguments[1]);", RECORD_KEY, JSON.stringify(record));
    // The web view writes local storage to disk a moment later: the program is closed once it has.
    await waitForLocalStorageOnDisk(first, record.login.accessExpiresAt);
    const { requests } = await h.double.control("GET", "requests");
    const mark = requests.at(-1)?.seq ?? 0;
    await first.stop();

    const again = await h.startProgram("till");
    const header = new DashboardHeader(again.driver);
    await header.waitForShop("Corner Shop", 60000);
    await again.driver.wait(async () => (await requestsTo(h.double, "/v1/device-auth/refresh", mark)).some((r) => r.status === 200), 30000,
      "the till did not refresh its token");
    const refreshes = await requestsTo(h.double, "/v1/device-auth/refresh", mark);
    assert.deepEqual(refreshes.map((r) => r.status).filter((s) => s !== 200), []);
    assert.equal(await new TillLostScreen(again.driver).isShown(), false);
    assert.deepEqual(await storedPublicKey(again), key);
    const after = await storedRecord(again);
    assert.equal(after.session.deviceId, deviceId);
    assert.ok(Date.parse(after.login.accessExpiresAt) > Date.now());
    await header.waitForShop("Corner Shop");
    await again.screenshot("till-after-restart");
  });
});
