// A paired till that the owner removes from the shop's devices learns it from its own sync: it shows
// the lost-till screen without making a REST call of its own first.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitFor } from "../lib/children.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { pairedTill } from "../lib/tills.mjs";

const missing = missingForScreens();

async function asOwner(double, path, init = {}) {
  const owner = await double.signIn({ email: "owner@shop.test" });
  const shopId = owner.shops[0];
  const res = await fetch(`${double.base}/v1/shops/${shopId}${path}`, {
    ...init,
    headers: { "content-type": "application/json", authorization: `Bearer ${owner.access_token}` },
  });
  return { shopId, status: res.status, body: await res.json() };
}

describe("a removed till", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("till-removed");
  });
  after(async () => {
    await h?.close();
  });

  test("the owner removes a paired till and the till shows its lost screen from its sync's refusal alone", async () => {
    const { program: till, deviceId } = await pairedTill(h, "Front till");

    // The owner sees the till among the shop's devices and removes it there.
    const listed = await asOwner(h.double, "/activity/devices");
    assert.ok(listed.body.devices.some((d) => d.id === deviceId && d.device_name === "Front till"));
    // The page reads the shop's held items as its dashboard starts and again each time its realtime
    // socket is ready (a loaded machine may open it more than once); those reads are let finish before
    // the mark, so a slow start does not put them after it.
    const mine = (r) => r.user_id === `device:${deviceId}`;
    const log = async () => (await h.double.control("GET", "requests")).requests.filter(mine);
    await waitFor("the till's read of held items once its latest socket is ready", async () => {
      const calls = await log();
      const socketAt = calls.filter((r) => r.path === "/v1/realtime/ws").at(-1)?.seq;
      return socketAt !== undefined && calls.some((r) => r.seq > socketAt && r.path.endsWith("/asks/holds"));
    }, 30000);
    const { requests: before } = await h.double.control("GET", "requests");
    const mark = before.at(-1)?.seq ?? 0;
    const removed = await asOwner(h.double, `/activity/devices/${deviceId}`, { method: "DELETE" });
    assert.deepEqual(removed.body, { removed: 1 });

    await waitForLine(till.driver, "This till needs to reconnect", "the lost-till screen", 60000);
    await waitForLine(till.driver, "Front till", "the till's name on the lost screen");
    await till.screenshot("till-removed-lost");

    const { requests } = await h.double.control("GET", `requests?since=${mark}`);
    const tillCalls = requests.filter((r) => r.user_id === `device:${deviceId}` || (r.auth === "invalid" && r.status === 401));
    const refused = tillCalls.filter((r) => r.status === 401);
    // The engine's own calls are its sync routes and its realtime socket; anything else came from the page.
    const engines = (r) => r.path.includes("/sync/") || r.path === "/v1/realtime/ws";
    // A call the double still answered was made before the removal took effect; one it refused ahead
    // of the sync's first refusal would mean the page, not the sync, met the removal first.
    const syncRefusedAt = refused.filter(engines).at(0)?.seq;
    assert.ok(syncRefusedAt !== undefined, "the till's sync was refused");
    assert.deepEqual(
      tillCalls.filter((r) => !engines(r) && r.status >= 400 && r.seq < syncRefusedAt).map((r) => `${r.method} ${r.path} ${r.status}`),
      [],
      "the till made no REST call of its own that met the removal before its sync did",
    );
  });
});
