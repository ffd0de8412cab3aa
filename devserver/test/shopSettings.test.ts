import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, push, serverForFile, signIn, sync, upsert } from "./helpers.js";

const SETTINGS = seedId("settings:main");
let dev: DevServer;
let owner: string;
serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const patch = (json: unknown, token = owner) => call(dev, `/v1/shops/${SHOP}/settings/receipt`, { method: "PATCH", token, json });
const rows = () => dev.store.allRows("shop_settings").filter((r) => r.shop_id === SHOP);
const head = async () => (await call(dev, sync("info"), { token: owner })).body.current_lsn;

test("a browser's save lands on the shop's own settings row as the tills keep it and goes out in the change feed", async () => {
  const from = await head();
  const config = { paper_width: "58mm", show_qr_code: false, show_cashier_name: true };
  const res = await patch({
    receipt_config: config, receipt_footer: "Come again", sellers_note: "", returns_and_warranty: "7 days",
    show_returns_and_warranty: 1, default_receipt_method: "",
  });
  assert.equal(res.status, 200, res.text);
  assert.equal(rows().length, 1, "no second settings row");
  const [row] = rows();
  assert.deepEqual(
    [row!.id, JSON.parse(String(row!.receipt_config)), row!.receipt_footer, row!.sellers_note, row!.returns_and_warranty, row!.show_returns_and_warranty, row!.default_receipt_method, row!.currency],
    [SETTINGS, config, "Come again", "", "7 days", 1, "", "NGN"],
  );
  const events = (await call(dev, sync("delta", `?from_lsn=${from}`), { token: owner })).body.events as any[];
  assert.deepEqual(events.map((e) => [e.table, e.row.id]), [["shop_settings", SETTINGS]]);

  // JSON text is taken as the object it holds.
  assert.equal((await patch({ receipt_config: '{"show_logo":false}', default_receipt_method: "thermal" })).status, 200);
  assert.deepEqual([rows()[0]!.receipt_config, rows()[0]!.default_receipt_method, rows()[0]!.receipt_footer], ['{"show_logo":false}', "thermal", "Come again"]);
});

test("refuses roles that may only read the settings, and fields it cannot store", async () => {
  for (const email of ["cashier@shop.test", "manager@shop.test"]) {
    assert.equal((await patch({ receipt_footer: "x" }, await signIn(dev, { email }))).status, 403, email);
  }
  for (const body of [{ receipt_config: "not json" }, { receipt_config: [1] }, { default_receipt_method: "email" }, { receipt_footer: 5 }, { show_returns_and_warranty: "yes" }]) {
    assert.equal((await patch(body)).status, 400, JSON.stringify(body));
  }
  assert.equal(rows()[0]!.receipt_footer, "Thank you for shopping with us", "nothing changed");
});

test("a till pushing the settings row with the designer's fields is accepted", async () => {
  const res = await push(dev, owner, [upsert("shop_settings", {
    id: SETTINGS, shop_id: SHOP, receipt_config: '{"show_qr_code":false}', receipt_footer: "Bye", sellers_note: "Note",
    returns_and_warranty: "None", show_returns_and_warranty: 0, default_receipt_method: "pdf",
  })]);
  assert.equal(res.status, 200, res.text);
  assert.deepEqual(res.body.results.map((r: any) => r.ok), [true]);
  const [row] = rows();
  assert.deepEqual([row!.receipt_config, row!.receipt_footer, row!.show_returns_and_warranty, row!.default_receipt_method], ['{"show_qr_code":false}', "Bye", 0, "pdf"]);
});
