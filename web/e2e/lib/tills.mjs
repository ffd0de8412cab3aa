// A computer made a shop till the way a shop does it: the till shows its pairing code and the owner,
// signed in on their own device, adds it by that code.
import assert from "node:assert/strict";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { TillSetupPage } from "../pages/TillSetupPage.mjs";

/**
 * The owner adds the till showing `code` under `name` at the shop's first location.
 * @param {import("./double.mjs").BackendDouble} double
 */
export async function ownerAddsTill(double, code, name) {
  const owner = await double.signIn({ email: "owner@shop.test" });
  const shopId = owner.shops[0];
  const { rows } = await double.control("GET", "rows?table=shop_locations");
  const location = rows.find((r) => r.shop_id === shopId);
  const res = await fetch(`${double.base}/v1/shops/${shopId}/devices/pair`, {
    method: "POST",
    headers: { "content-type": "application/json", authorization: `Bearer ${owner.access_token}` },
    body: JSON.stringify({ code: code.replace("-", ""), name, locationId: location.id }),
  });
  assert.equal(res.status, 201, await res.clone().text());
  return { shopId, till: await res.json() };
}

/**
 * Starts a program (with `start`'s options), pairs it as till `name` and waits until it opens on the shop.
 * @param {import("./harness.mjs").Harness} h
 */
export async function pairedTill(h, name, shopName = "Corner Shop", start = {}) {
  const program = await h.startProgram("till", start);
  await program.driver.manage().window().setRect({ x: 0, y: 0 });
  await program.resize(1280, 800);
  await new SignInScreen(program.driver).waitUntilShown();
  const setup = await new TillSetupPage(program.driver).open();
  const code = await setup.readCode();
  const { shopId, till } = await ownerAddsTill(h.double, code, name);
  await new DashboardHeader(program.driver).waitForShop(shopName, 60000);
  return { program, shopId, deviceId: till.id };
}

/**
 * A person sets their PIN and allows themselves on till `deviceId`, as they would on their own phone or
 * computer: a till offers nobody a PIN screen before that. Answers their user id.
 * @param {import("./double.mjs").BackendDouble} double
 */
export async function joinsTill(double, shopId, deviceId, who) {
  const { access_token: token, user } = await double.signIn({ email: who.email });
  for (const [path, body] of [["/me", { pin: who.pin }], [`/tills/${deviceId}`, { hours: 0 }]]) {
    const res = await fetch(`${double.base}/v1/shops/${shopId}/pins${path}`, {
      method: "PUT",
      headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
      body: JSON.stringify(body),
    });
    assert.equal(res.status, 200, await res.text());
  }
  return user.id;
}
