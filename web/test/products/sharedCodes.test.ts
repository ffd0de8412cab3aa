// One code on two products: rows an older version kept ("HXC-123" on one product, "hxc-123" on
// another) or that arrived from another till name one code since codes are compared by their form. No
// look-up takes one of them on its own say: the product holding the code exactly as read is the one,
// else the person chooses; a product's own codes never block its save; the owner sees which codes are
// shared.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { pickHolder } from "../../src/products/codeHolders";
import { CodeHoldersRepo } from "../../src/products/codeHoldersRepo";
import { ProductFormLookups } from "../../src/products/formLookups";
import { ProductSelectorLocalRepo, type BarcodeHit } from "../../src/selling/cartProductsRepo";
import { ProductSelectorPulls } from "../../src/selling/cartPulls";
import { useProductSelectorStore } from "../../src/selling/cartStore";
import { useCodeChoiceStore } from "../../src/selling/codeChoiceStore";
import { ReceivedProductsRepo } from "../../src/requests/receivedProducts";
import { ImportLookups } from "../../src/productImport/importLookups";
import { runPipeline, toRows } from "../../src/productImport/importPipeline";
import { resetAllStores } from "../../src/state/resets";

describe("which product a code names", () => {
  const h = (stored: string, key: string) => ({ stored, key, target: key });
  it.each<[string, ReturnType<typeof h>[], string, unknown]>([
    ["no row", [], "HXC-123", { kind: "none" }],
    ["one product, in any spelling", [h("hxc-123", "a")], "HXC-123", { kind: "one", target: "a", shared: false }],
    ["one product holding it twice", [h("HXC-123", "a"), h("hxc123", "a")], "x", { kind: "one", target: "a", shared: false }],
    ["two products: the one holding it as read", [h("HXC-123", "a"), h("hxc-123", "b")], "hxc-123", { kind: "one", target: "b", shared: true }],
    ["as read, spaces around it aside", [h("HXC-123", "a"), h("hxc-123", "b")], " HXC-123\n", { kind: "one", target: "a", shared: true }],
    ["two products, neither as read", [h("HXC-123", "a"), h("hxc-123", "b")], "Hxc-123", { kind: "shared", targets: ["a", "b"] }],
    ["two products holding it exactly alike", [h("9780306", "a"), h("9780306", "b"), h("978-0-306", "c")], "9780306", { kind: "shared", targets: ["a", "b", "c"] }],
  ])("%s", (_why, holders, read, want) => {
    expect(pickHolder(holders, read)).toEqual(want);
  });
});

describe("shared codes in the shop database", () => {
  const SHOP = "s1";
  const LOC = "loc1";
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    const product = (id: string, name: string, price: number, codes: string[], stocked = true) => {
      ins("inventory", { id, name, shop_id: SHOP, created_by: "u1" });
      ins("item_pricing", { id: `p-${id}`, shop_id: SHOP, item_id: id, selling_price: price, cost_price: price / 2, is_base: 1, multiplier: 1 });
      if (stocked) ins("stock_balance_lc", { shop_id: SHOP, item_id: id, location_id: LOC, quantity: 5 });
      codes.forEach((barcode, i) => ins("item_barcodes", { id: `b-${id}-${i}`, shop_id: SHOP, item_id: id, barcode, is_primary: i === 0 ? 1 : 0 }));
    };
    // Rows as an older version kept them: one code in two spellings on two products.
    product("family", "Air freshener (family pack)", 4050, ["HNAB12"]);
    product("carton", "Air freshener (carton)", 15400, ["hnab12"]);
    product("medium", "Batteries (medium)", 900, ["HXC-123"]);
    product("small", "Batteries (small)", 600, ["hxc-123", "BAT-SMALL"]);
    product("away", "Batteries (away)", 700, ["(0)1234567"], false);
    product("near", "Batteries (near)", 800, ["01234567"]);
    product("tea", "Tea", 300, ["TEA-1", "tea1"]);
  });
  afterAll(() => d.close());
  beforeEach(() => resetAllStores());

  const named = (hit: BarcodeHit) =>
    hit.kind === "item" || hit.kind === "variant" ? [hit.row.id, hit.shared ?? false] : hit.kind === "shared" ? hit.choices.map((c) => [c.row.id, c.stocked]) : hit.kind;

  it.each<[string, string, "SALES" | "PURCHASES", unknown]>([
    ["the exact spelling names its product", "HNAB12", "SALES", ["family", true]],
    ["the other spelling names the other", "hnab12", "SALES", ["carton", true]],
    ["a spelling neither holds asks which", "Hnab12", "SALES", [["carton", true], ["family", true]]],
    ["in name order on every till", "Hxc-123", "PURCHASES", [["medium", true], ["small", true]]],
    ["a second code of a product names it alone", "bat-small", "SALES", ["small", false]],
    ["one product holding a code twice is one product", "tea-1", "SALES", ["tea", false]],
    ["at the till, a choice not stocked here says so", "0-1234567", "SALES", [["away", false], ["near", true]]],
    ["the exact spelling of one not stocked here", "(0)1234567", "SALES", "not_stocked"],
    ["away from the till, stock plays no part", "(0)1234567", "PURCHASES", ["away", true]],
  ])("%s (%s)", async (_why, read, kind, want) => {
    expect(named(await ProductSelectorLocalRepo.getProductByBarcode(SHOP, read, LOC, kind))).toEqual(want);
  });

  it("a shared scan at the till asks the cashier and adds nothing until one is chosen; the choice joins the cart", async () => {
    const place = { shopId: SHOP, locationId: LOC, kind: "SALES" as const };
    expect(await ProductSelectorPulls.pullProductByBarcode("HNAB12", place, {}, "hNAB12")).toEqual({ ok: true, message: null });
    const asked = useCodeChoiceStore.getState().pending;
    expect([asked?.code, asked?.choices.map((c) => c.row.name)]).toEqual(["HNAB12", ["Air freshener (carton)", "Air freshener (family pack)"]]);
    expect(useProductSelectorStore.getState().carts.SALES.selectedProductIds).toEqual([]);
    // Never remembered: the next scan asks again.
    expect(useProductSelectorStore.getState().barcodeProductMap).toEqual({});
    expect(ProductSelectorPulls.chooseForCode(asked!.choices[1]!, "SALES").ok).toBe(true);
    expect([useCodeChoiceStore.getState().pending, useProductSelectorStore.getState().carts.SALES.selectedProductIds]).toEqual([null, ["family"]]);
    // The exact spelling sells its own product, and a row already read never answers for another's code.
    await ProductSelectorPulls.pullProductByBarcode("HNAB12", place, {}, "hnab12");
    expect(useProductSelectorStore.getState().carts.SALES.selectedProductIds).toEqual(["family", "carton"]);
    expect(useProductSelectorStore.getState().barcodeProductMap).toEqual({});
    // A code one product holds is remembered for the next scan.
    await ProductSelectorPulls.pullProductByBarcode("BAT-SMALL", place, {}, "bat-small");
    expect(useProductSelectorStore.getState().barcodeProductMap).toEqual({ "BAT-SMALL": "small" });
  });

  it("a received list's scan of a shared code adds nothing; its search by the code lists both", async () => {
    expect(await ReceivedProductsRepo.scan(SHOP, "Hxc-123")).toBeNull();
    expect(await ReceivedProductsRepo.scan(SHOP, "hxc-123")).toMatchObject({ itemId: "small" });
    expect((await ReceivedProductsRepo.search(SHOP, "hxc-123")).map((p) => p.itemId).sort()).toEqual(["medium", "small"]);
  });

  it("the owner's list names every code more than one product holds, read through the barcode index", async () => {
    expect(await CodeHoldersRepo.shared(SHOP)).toEqual([
      { code: "01234567", products: ["Batteries (away)", "Batteries (near)"] },
      { code: "HNAB12", products: ["Air freshener (carton)", "Air freshener (family pack)"] },
      { code: "HXC-123", products: ["Batteries (medium)", "Batteries (small)"] },
    ]);
    expect((await CodeHoldersRepo.byProduct(SHOP, "hxc-123"))?.map((h) => [h.stored, h.target])).toEqual([["HXC-123", "medium"], ["hxc-123", "small"]]);
    const plan = (d.db.prepare(`EXPLAIN QUERY PLAN SELECT barcode_form(x.barcode) FROM item_barcodes x WHERE x.shop_id = 's1' AND x.deleted_at IS NULL
      GROUP BY barcode_form(x.barcode) HAVING COUNT(*) > 1`).all() as { detail: string }[]).map((r) => r.detail).join("; ");
    expect(plan).toContain("idx_item_barcodes_code_form");
    expect(plan).not.toContain("TEMP B-TREE");
  });

  it("an import's refusal of a held code names the product holding the file's spelling, else every one; its own products aside", async () => {
    const rows = toRows("p", ["HNAB12", "hnab12", "Hnab12", "tea1", "BAT-SMALL"].map((barcode, i) => ({ name: `Import ${i}`, sp: "100", barcode })));
    const existing = await ImportLookups.existing(SHOP, rows, [], new Set(["small"]));
    runPipeline(rows, null, existing, "2026/01/01");
    expect(rows.map((r) => r.findings.filter((f) => f.inShop).map((f) => `${f.column}: ${f.message}`))).toEqual([
      ["barcode: HNAB12 already belongs to Air freshener (family pack)"],
      ["barcode: hnab12 already belongs to Air freshener (carton)"],
      ["barcode: Hnab12 already belongs to Air freshener (carton) and Air freshener (family pack)"],
      ["barcode: tea1 already belongs to Tea"],
      [],
    ]);
  });

  it("a product's own codes never block its save, though another product shares them; a new code names its holders as the import does", async () => {
    expect(await ProductFormLookups.barcodesTaken(SHOP, ["HXC-123", "BAT-SMALL"], "small")).toEqual([]);
    expect(await ProductFormLookups.barcodesTaken(SHOP, ["Hxc-123"], "medium")).toEqual([]);
    expect(await ProductFormLookups.barcodesTaken(SHOP, ["Hxc-123", " tea-1"], "family")).toEqual([
      { code: "Hxc-123", holder: "Batteries (medium) and Batteries (small)" },
      { code: "tea-1", holder: "Tea" },
    ]);
    expect(await ProductFormLookups.barcodesTaken(SHOP, ["hxc-123"], "tea")).toEqual([{ code: "hxc-123", holder: "Batteries (small)" }]);
    expect(await ProductFormLookups.barcodesTaken(SHOP, ["HXC-123"], "tea")).toEqual([{ code: "HXC-123", holder: "Batteries (medium)" }]);
  });
});
