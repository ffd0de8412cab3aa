// Every form's name limit counts characters as a person sees them, not UTF-16 units or code points, so
// that the shop's backend, counting the same, never refuses a name the till took or takes one it refused.
import { describe, expect, it } from "vitest";
import { profileSchema } from "../../src/accounts/profileRules";
import { CampaignCheck } from "../../src/campaigns/campaignRules";
import { NameAndDescriptionSchema } from "../../src/catalogue/brandRules";
import { CategoryNameCheck } from "../../src/catalogue/categoryRules";
import { checkCustomerForm } from "../../src/customers/customerRules";
import { checkCategory } from "../../src/expenses/expenseRules";
import { ImportCsvParser } from "../../src/productImport/importCsv";
import { NO_EXISTING } from "../../src/productImport/importChecks";
import { runPipeline, toRows } from "../../src/productImport/importPipeline";
import { itemSchema } from "../../src/productPage/pageFields";
import { emptyProductForm } from "../../src/products/formTypes";
import { ProductFormValidate } from "../../src/products/formValidate";
import { checkShopForm, emptyShopForm } from "../../src/shops/shopFormRules";
import { checkLocationName } from "../../src/shops/locationRules";
import { removalNameIssue } from "../../src/stock/removedItemCategoriesRepo";
import { validateSupplier } from "../../src/suppliers/supplierRules";
import { cutToCharacters } from "../../src/ui/characters";
import { nameLengthCases } from "../support/nameLengths";

const PRODUCT_TEXT = "A name can be at most 120 characters";

/** The product form's issue for the name, or for the name of its one variant. */
function productForm(name: string, asVariant: boolean): string | null {
  const v = { ...emptyProductForm(), name: asVariant ? "Shirt" : name, sellingPrice: "1000" };
  const values = asVariant
    ? { ...v, hasVariants: true, variantGroups: [{ type: "size" as const, label: "Size", optionIds: ["a"] }], variants: { a: { id: "a", name, type: "size" as const, price: "", cost: "", barcode: "", stockQty: "", trackExpiry: false, batches: [] } } }
    : v;
  const issue = ProductFormValidate.check(values, { mode: "create" }).find((i) => i.path === (asVariant ? "variants.a.name" : "name"));
  return issue?.message ?? null;
}

/** The import's finding on the name of a product row, or of a variant row. */
function importRow(name: string, asVariant: boolean): string | null {
  const rows = (kind: "products" | "variants", text: string) => {
    const r = ImportCsvParser.parse(kind, text);
    if (!r.ok) throw new Error(r.error);
    return toRows(kind === "products" ? "p" : "v", r.file.rows);
  };
  const quoted = `"${name}"`;
  const ps = rows("products", `product_id,name,has_variants,sp\nP,${asVariant ? "Shirt" : quoted},${asVariant ? "yes" : ""},100`);
  const vs = asVariant ? rows("variants", `product_id,name,sp\nP,${quoted},100`) : null;
  runPipeline(ps, vs, NO_EXISTING, "2026/06/01");
  return (asVariant ? vs! : ps)[0]!.findings.find((f) => f.column === "name")?.message ?? null;
}

const CAMPAIGN = { name: "", description: "", discountType: "percentage", discountValue: "10", buyQty: "", freeQty: "", startsAt: new Date(0), endsAt: new Date(3_600_000) };

const thrown = (f: () => unknown): string | null => {
  try {
    f();
    return null;
  } catch (e) {
    return (e as Error).message;
  }
};

const rules: Array<[string, number, (name: string) => string | null]> = [
  ["the product form's name", 120, (n) => productForm(n, false)],
  ["the product form's variant name", 120, (n) => productForm(n, true)],
  ["the import's product name", 120, (n) => importRow(n, false)],
  ["the import's variant name", 120, (n) => importRow(n, true)],
  ["the product page's name", 120, (n) => itemSchema.name(n)],
  ["a customer's name", 120, (n) => { const r = checkCustomerForm({ name: n }); return r.ok ? null : r.errors.name ?? null; }],
  ["a supplier's name", 120, (n) => { const r = validateSupplier({ name: n, phone: "", email: "", address: "" }); return "error" in r ? r.error : null; }],
  ["a brand's name", 120, (n) => { const r = NameAndDescriptionSchema.check(n, null); return r.ok ? null : r.message; }],
  ["a category's name", 60, (n) => { const r = CategoryNameCheck.check(n, []); return r.ok ? null : r.message; }],
  ["an expense category's name", 60, (n) => checkCategory(n, null).issue],
  ["a stock removal category's name", 50, (n) => removalNameIssue(n)],
  ["a location's name", 120, (n) => thrown(() => checkLocationName(n))],
  ["a shop's name", 120, (n) => checkShopForm({ ...emptyShopForm(), name: n }).name ?? null],
  ["a campaign's name", 80, (n) => thrown(() => CampaignCheck.check({ ...CAMPAIGN, name: n }, false))],
  ["a person's name in the profile", 100, (n) => profileSchema.validate({ full_name: n, email: "a@b.co", phone_number: "", address: "", open_for_roles: false }).full_name ?? null],
];

describe("name limits count characters as seen", () => {
  for (const [rule, max, check] of rules) {
    it.each(nameLengthCases(max))(`${rule}: %s`, (_what, name, taken) => {
      expect(check(name) === null).toBe(taken);
    });
  }

  it.each(rules.slice(0, 4))("%s refuses with the product form's text", (_rule, _max, check) => {
    expect(check("👨\u200d👩\u200d👧".repeat(121))).toBe(PRODUCT_TEXT);
  });

  // A name field stops typing at its cap in the same characters, never inside one.
  it.each([
    ["emoji", "🍚".repeat(81), "🍚".repeat(80)],
    ["accented letters", "e\u0301".repeat(81), "e\u0301".repeat(80)],
    ["family emoji", "👨\u200d👩\u200d👧".repeat(81), "👨\u200d👩\u200d👧".repeat(80)],
    ["a short name", "Drinks", "Drinks"],
  ])("a typing stop of 80 keeps 80 %s", (_what, typed, kept) => {
    expect(cutToCharacters(typed, 80)).toBe(kept);
  });
});
