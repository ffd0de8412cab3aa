// Names longer than the forms allow are refused however they arrive: through REST, or in a till's push.
import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CLIENT_ID } from "../src/rest/sessions.js";
import { OWNER, SHOP, call, control, push, serverForFile, signIn, upsert } from "./helpers.js";
import { nameLengthCases } from "./nameLengths.js";

let dev: DevServer;
serverForFile((d) => (dev = d));
let owner: string;

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const x = (n: number) => "x".repeat(n);
const suppliers = `/v1/shops/${SHOP}/suppliers`;

test("a supplier named with 5,000 characters is refused through REST, and nothing is stored", async () => {
  const long = await call(dev, suppliers, { method: "POST", token: owner, json: { name: x(5000), phone: "0800" } });
  assert.equal(long.status, 400, long.text);
  assert.deepEqual(long.body.error, { code: "bad_request", message: "Name can be at most 120 characters" });
  assert.equal((await control(dev, "GET", "/rows?table=suppliers")).rows.filter((r: any) => r.name.length > 120).length, 0);

  // 120 characters is the form's limit, and a blank around a name does not count.
  const made = await call(dev, suppliers, { method: "POST", token: owner, json: { name: ` ${x(120)} ` } });
  assert.equal(made.status, 201, made.text);
  const edit = await call(dev, `${suppliers}/${made.body.id}`, { method: "PATCH", token: owner, json: { name: x(121) } });
  assert.equal(edit.status, 400, edit.text);
  const emoji = await call(dev, `${suppliers}/${made.body.id}`, { method: "PATCH", token: owner, json: { name: "🍚".repeat(120) } });
  assert.equal(emoji.status, 200, "characters are counted, not UTF-16 units");
});

test("a till's push of a row whose name is too long is refused row by row; the rest of the batch is applied", async () => {
  // Each refused in the words of the form that names it.
  const cases: Array<[string, string, number, Record<string, unknown>, string]> = [
    ["suppliers", "name", 120, {}, "Name can be at most 120 characters"],
    ["customers", "name", 120, { created_by: OWNER }, "Name can be at most 120 characters"],
    ["inventory", "name", 120, {}, "A name can be at most 120 characters"],
    ["item_categories", "name", 60, {}, "Name can be at most 60 characters"],
    ["item_brands", "name", 120, {}, "Name must be at most 120 characters"],
    ["expense_categories", "name", 60, {}, "Max 60 characters"],
    ["removed_item_categories", "name", 50, {}, "Max 50 characters"],
    ["shop_locations", "name", 120, {}, "Name can be at most 120 characters"],
  ];
  const mutations = cases.flatMap(([table, column, max, extra], n) => [
    upsert(table, { id: `a${n}`, shop_id: SHOP, ...extra, [column]: x(max) }),
    upsert(table, { id: `b${n}`, shop_id: SHOP, ...extra, [column]: x(max + 1) }),
  ]);
  // The shop's own row, renamed by the owner's till.
  mutations.push(upsert("shops", { id: SHOP, name: x(5000) }));
  const answer = await push(dev, owner, mutations);
  assert.equal(answer.status, 200, answer.text);
  const results = answer.body.results;
  for (const [n, [table, , max, , message]] of cases.entries()) {
    assert.deepEqual(results[2 * n], { index: 2 * n, ok: true }, `${table} with ${max} characters`);
    assert.deepEqual(results[2 * n + 1].error, { code: "invalid_row", message }, table);
    assert.ok((await control(dev, "GET", `/rows?table=${table}`)).rows.some((r: any) => r.id === `a${n}`), table);
    assert.ok(!(await control(dev, "GET", `/rows?table=${table}`)).rows.some((r: any) => r.id === `b${n}`), table);
  }
  assert.deepEqual(results.at(-1).error, { code: "invalid_row", message: "Shop name can be at most 120 characters" });
  const shop = (await control(dev, "GET", "/rows?table=shops")).rows.find((r: any) => r.id === SHOP);
  assert.notEqual(shop.name, x(5000));
});

test("names are counted in characters as seen, in a push as in REST and in the forms", async () => {
  const tables: Array<[string, string, number, Record<string, unknown>]> = [
    ["inventory", "name", 120, {}],
    ["item_options", "name", 120, { item_id: "i0" }],
    ["customers", "name", 120, { created_by: OWNER }],
    ["item_categories", "name", 60, {}],
    ["removed_item_categories", "name", 50, {}],
    ["shop_locations", "name", 120, {}],
  ];
  const sent = tables.flatMap(([table, column, max, extra]) =>
    nameLengthCases(max).map(([what, name, taken]) => ({ what: `${table}: ${what}`, taken, mutation: upsert(table, { id: `${table}-${what}`, shop_id: SHOP, ...extra, [column]: name }) })),
  );
  const answer = await push(dev, owner, [upsert("inventory", { id: "i0", shop_id: SHOP, name: "Shirt" }), ...sent.map((s) => s.mutation)]);
  assert.equal(answer.status, 200, answer.text);
  for (const [i, s] of sent.entries()) assert.equal(answer.body.results[i + 1].ok === true, s.taken, s.what);

  const shop = `/v1/shops/${SHOP}`;
  const PRODUCT = { has_options: false, tax_rate: 0, tax_mode: "global", location_id: seedId("location:main"), selling_price: 100, initial_qty: 0 };
  let made = 0;
  const routes: Array<[string, string, number, (name: string) => unknown, string?]> = [
    ["a product", `${shop}/inventory/products`, 120, (name) => ({ ...PRODUCT, id: `p${++made}`, name })],
    ["a customer", `${shop}/customers`, 120, (name) => ({ name })],
    ["a supplier", `${shop}/suppliers`, 120, (name) => ({ name })],
    ["a category", `${shop}/inventory/categories`, 60, (name) => ({ name })],
    ["an expense category", `${shop}/expenses/categories`, 60, (name) => ({ name })],
    ["a shop", "/v1/shops", 120, (name) => ({ name })],
    ["a location", `${shop}/locations`, 120, (name) => ({ name })],
    ["the storefront's shop name", `${shop}/storefront/identity`, 120, (name) => ({ name }), "PATCH"],
    ["a campaign", `${shop}/campaigns`, 80, (name) => ({ name, discount_type: "percentage", discount_value: 10, starts_at: "2030-01-01T00:00:00Z", ends_at: "2030-01-02T00:00:00Z", status: "draft" })],
  ];
  await control(dev, "POST", "/partner", { is_partner: true });
  for (const [what, path, max, json, method = "POST"] of routes) {
    for (const [kind, name, taken] of nameLengthCases(max)) {
      const r = await call(dev, path, { method, token: owner, json: json(name) });
      assert.equal(r.status === 400, !taken, `${what} named with ${kind}: ${r.text}`);
    }
  }
  const refused = await call(dev, `${shop}/inventory/products`, { method: "POST", token: owner, json: { ...PRODUCT, id: "p0", name: "🍚".repeat(121) } });
  assert.deepEqual(refused.body.error, { code: "bad_request", message: "name: A name can be at most 120 characters" });
  for (const [kind, name, taken] of nameLengthCases(100)) {
    const r = await call(dev, "/v1/me", { method: "PATCH", token: owner, json: { full_name: name } });
    assert.equal(r.status === 400, !taken, `a person named with ${kind}: ${r.text}`);
  }
});

test("REST refuses a name one past its limit in the words of the form that names it", async () => {
  const shop = `/v1/shops/${SHOP}`;
  const PRODUCT = { has_options: false, tax_rate: 0, tax_mode: "global", location_id: seedId("location:main"), selling_price: 100, initial_qty: 0 };
  const brand = await call(dev, `${shop}/inventory/brands`, { method: "POST", token: owner, json: { name: "Ife" } });
  const location = await call(dev, `${shop}/locations`, { method: "POST", token: owner, json: { name: "Back store" } });
  await control(dev, "POST", "/partner", { is_partner: true });
  const campaign = { discount_type: "percentage", discount_value: 10, starts_at: "2030-01-01T00:00:00Z", ends_at: "2030-01-02T00:00:00Z", status: "draft" };
  const cases: Array<[string, string, string, number, (name: string) => unknown, string]> = [
    ["a product", "POST", `${shop}/inventory/products`, 120, (name) => ({ ...PRODUCT, id: "p-long", name }), "name: A name can be at most 120 characters"],
    ["a customer", "POST", `${shop}/customers`, 120, (name) => ({ name }), "Name can be at most 120 characters"],
    ["a supplier", "POST", `${shop}/suppliers`, 120, (name) => ({ name }), "Name can be at most 120 characters"],
    ["a category", "POST", `${shop}/inventory/categories`, 60, (name) => ({ name }), "Name can be at most 60 characters"],
    ["a new brand", "POST", `${shop}/inventory/brands`, 120, (name) => ({ name }), "Name must be at most 120 characters"],
    ["a renamed brand", "PATCH", `${shop}/inventory/brands/${brand.body.id}`, 120, (name) => ({ name }), "Name must be at most 120 characters"],
    ["an expense category", "POST", `${shop}/expenses/categories`, 60, (name) => ({ name }), "Max 60 characters"],
    ["a stock removal category", "POST", `${shop}/inventory/removed-item-categories`, 50, (name) => ({ name }), "Max 50 characters"],
    ["a new shop", "POST", "/v1/shops", 120, (name) => ({ name }), "Shop name can be at most 120 characters"],
    ["the shop renamed", "PATCH", shop, 120, (name) => ({ name }), "Shop name can be at most 120 characters"],
    ["the storefront's shop name", "PATCH", `${shop}/storefront/identity`, 120, (name) => ({ name }), "Shop name can be at most 120 characters"],
    ["a new location", "POST", `${shop}/locations`, 120, (name) => ({ name }), "Name can be at most 120 characters"],
    ["a renamed location", "PATCH", `${shop}/locations/${location.body.id}`, 120, (name) => ({ name }), "Name can be at most 120 characters"],
    ["a campaign", "POST", `${shop}/campaigns`, 80, (name) => ({ ...campaign, name }), "The name can be at most 80 characters."],
    ["the profile's name", "PATCH", "/v1/me", 100, (full_name) => ({ full_name }), "Name must be 100 characters or less"],
  ];
  for (const [what, method, path, max, json, message] of cases) {
    const r = await call(dev, path, { method, token: owner, json: json("🍚".repeat(max + 1)) });
    assert.equal(r.status, 400, `${what}: ${r.text}`);
    assert.equal(r.body.error.message, message, what);
  }
  const fresh = await call(dev, `${shop}/inventory/removed-item-categories`, { method: "POST", token: owner, json: { name: "🍚".repeat(50) } });
  assert.equal(fresh.status, 201, `50 emoji name a stock removal category: ${fresh.text}`);
});

test("sign-up refuses a first or last name past the form's limit, counted in characters", async () => {
  const ask = (given_name: string, last_name: string) =>
    call(dev, "/v1/auth/otp/request", { method: "POST", json: { client_id: CLIENT_ID, email: `new${Math.random()}@shop.test`, given_name, last_name } });
  const cases: Array<[string, string, string, number, string | null]> = [
    ["100 accented letters each", "e\u0301".repeat(100), "é".repeat(100), 200, null],
    ["a first name of 101", "a".repeat(101), "Obi", 400, "First name is too long"],
    ["a last name of 101 accented letters", "Ada", "e\u0301".repeat(101), 400, "Last name is too long"],
  ];
  for (const [what, given, last, status, message] of cases) {
    const r = await ask(given, last);
    assert.equal(r.status, status, `${what}: ${r.text}`);
    if (message) assert.equal(r.body.error.message, message, what);
  }
});

test("a long text that is not a name, and a name of a table without a limit, are taken as before", async () => {
  const answer = await push(dev, owner, [
    upsert("suppliers", { id: "s1", shop_id: SHOP, name: "Ife Foods", address: x(400) }),
    upsert("measurements", { id: "m1", shop_id: SHOP, name: x(200) }),
  ]);
  assert.deepEqual(answer.body.results, [{ index: 0, ok: true }, { index: 1, ok: true }]);
});
