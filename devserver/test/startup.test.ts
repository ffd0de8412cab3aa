import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { setPartner } from "../src/rest/startup.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

// The server's clock, local time; 2026-12-14 is a Monday (day 1).
let clock = new Date("2026-12-14T09:00:00");
let dev: DevServer;
let owner: string;
let cashier: string;

serverForFile((d) => (dev = d), { now: () => clock });
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  clock = new Date("2026-12-14T09:00:00");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
  dev.store.write(SHOP, (w) => {
    w.upsert("shop_operating_hours", { id: "h-mon", shop_id: SHOP, day_of_week: 1, opens_at: "08:00", closes_at: "17:00", is_closed: 0 });
    w.upsert("staff_access_hours", { id: "a-cashier", shop_id: SHOP, user_id: CASHIER, type: "shop_scoped", is_24_hours: 0 });
  });
});

const initial = (token: string) => call(dev, `/v1/shops/initial-data?shop_id=${SHOP}`, { token });

describe("initial data and access hours, by the server's clock", () => {
  test("a shop-scoped member is let in through the last minute of the shop's hours and refused after", async () => {
    for (const [time, status] of [["07:59", 403], ["08:00", 200], ["17:00", 200], ["17:01", 403]] as const) {
      clock = new Date(`2026-12-14T${time}:00`);
      const a = await initial(cashier);
      assert.equal(a.status, status, time);
      if (status === 200) assert.deepEqual(a.body.staff_access, { type: "shop_scoped", starts_at: "08:00", ends_at: "17:00", is_24_hours: false });
      else assert.equal(a.body.error.code, "outside_access_hours");
    }
    // The owner has no hours.
    clock = new Date("2026-12-14T23:30:00");
    const o = await initial(await signIn(dev));
    assert.equal(o.status, 200);
    assert.deepEqual(o.body.staff_access, { type: "owner", starts_at: null, ends_at: null, is_24_hours: true });
  });

  test("a closed day shuts the shop-scoped member out; custom hours and 24 hours replace the day's", async () => {
    dev.store.write(SHOP, (w) =>
      w.upsert("shop_operating_exceptions", { id: "x-closed", shop_id: SHOP, type: "closed", starts_at: "2026-12-14", ends_at: "2026-12-14" }),
    );
    assert.equal((await initial(cashier)).status, 403);
    // A later exception for the same day wins.
    clock = new Date("2026-12-14T09:00:01");
    dev.store.write(SHOP, (w) =>
      w.upsert("shop_operating_exceptions", { id: "x-custom", shop_id: SHOP, type: "custom_hours", starts_at: "2026-12-14", ends_at: "2026-12-14", opens_at: "06:00", closes_at: "10:00" }),
    );
    const custom = await initial(cashier);
    assert.equal(custom.status, 200);
    assert.equal(custom.body.staff_access.ends_at, "10:00");
    dev.store.write(SHOP, (w) => w.upsert("staff_access_hours", { id: "a-cashier", type: "specific", is_24_hours: 1 }));
    clock = new Date("2026-12-14T03:00:00");
    assert.equal((await initial(cashier)).status, 200);
  });

  test("a member whose role is the price checker's is told so; others are not", async () => {
    assert.equal((await initial(cashier)).body.is_price_checker, false);
    dev.store.write(SHOP, (w) => {
      w.upsert("roles", { id: "r-checker", shop_id: SHOP, name: "Price checker", slug: "price_checker", is_system: 1, is_mutable: 0 });
      const link = dev.store.allRows("user_shop_roles").find((r) => r.user_id === CASHIER && r.shop_id === SHOP);
      w.upsert("user_shop_roles", { id: link!.id, user_id: CASHIER, shop_id: SHOP, role_id: "r-checker" });
    });
    assert.equal((await initial(cashier)).body.is_price_checker, true);
    assert.equal((await initial(owner)).body.is_price_checker, false);
  });

  test("the partner flag is false until the shop is made a partner, and is forgotten on reset", async () => {
    const path = `/v1/shops/${SHOP}/partner`;
    assert.deepEqual((await call(dev, path, { token: owner })).body, { is_partner: false });
    setPartner(dev, SHOP, true);
    assert.deepEqual((await call(dev, path, { token: owner })).body, { is_partner: true });
    await control(dev, "POST", "/reset");
    assert.deepEqual((await call(dev, path, { token: await signIn(dev) })).body, { is_partner: false });
  });
});
