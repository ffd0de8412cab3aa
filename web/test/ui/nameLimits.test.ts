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
import { nameLimits } from "../../src/ui/nameLimits";
import { brandOf } from "../../src/shops/brand";
import { checkForm } from "../../src/identity/signInRules";
import { nameLengthCases } from "../support/nameLengths";

const PRODUCT_TEXT = "A name can be at most 120 characters";
const DOUBLE_LIMITS = "../../../devserver/src/textLimits.ts";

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

// Each rule: its limit, and the one text the form says past it.
const rules: Array<[string, number, (name: string) => string | null, string]> = [
  ["the product form's name", 120, (n) => productForm(n, false), PRODUCT_TEXT],
  ["the product form's variant name", 120, (n) => productForm(n, true), PRODUCT_TEXT],
  ["the import's product name", 120, (n) => importRow(n, false), PRODUCT_TEXT],
  ["the import's variant name", 120, (n) => importRow(n, true), PRODUCT_TEXT],
  ["the product page's name", 120, (n) => itemSchema.name(n), PRODUCT_TEXT],
  ["a customer's name", 120, (n) => { const r = checkCustomerForm({ name: n }); return r.ok ? null : r.errors.name ?? null; }, "Name can be at most 120 characters"],
  ["a supplier's name", 120, (n) => { const r = validateSupplier({ name: n, phone: "", email: "", address: "" }); return "error" in r ? r.error : null; }, "Name can be at most 120 characters"],
  ["a brand's name", 120, (n) => { const r = NameAndDescriptionSchema.check(n, null); return r.ok ? null : r.message; }, "Name must be at most 120 characters"],
  ["a category's name", 60, (n) => { const r = CategoryNameCheck.check(n, []); return r.ok ? null : r.message; }, "Name can be at most 60 characters"],
  ["an expense category's name", 60, (n) => checkCategory(n, null).issue, "Max 60 characters"],
  ["a stock removal category's name", 50, (n) => removalNameIssue(n), "Max 50 characters"],
  ["a location's name", 120, (n) => thrown(() => checkLocationName(n)), "Name can be at most 120 characters"],
  ["a shop's name", 120, (n) => checkShopForm({ ...emptyShopForm(), name: n }).name ?? null, "Shop name can be at most 120 characters"],
  ["a campaign's name", 80, (n) => thrown(() => CampaignCheck.check({ ...CAMPAIGN, name: n }, false)), "The name can be at most 80 characters."],
  ["a person's name in the profile", 100, (n) => profileSchema.validate({ full_name: n, email: "a@b.co", phone_number: "", address: "", open_for_roles: false }).full_name ?? null, "Name must be 100 characters or less"],
];

describe("name limits count characters as seen", () => {
  for (const [rule, max, check] of rules) {
    it.each(nameLengthCases(max))(`${rule}: %s`, (_what, name, taken) => {
      expect(check(name) === null).toBe(taken);
    });
  }

  // One text per rule, saying what is allowed: never "under" a limit that is itself allowed, never
  // "required" of a name that is there.
  it.each(rules)("%s refuses one past its limit with its form's text", (_rule, max, check, text) => {
    expect(check("👨\u200d👩\u200d👧".repeat(max + 1))).toBe(text);
    expect(check("x".repeat(max + 1))).toBe(text);
  });

  // Sign-up takes letters and marks only; an accent written as its own mark is one character.
  it.each([
    ["100 letters", "a".repeat(100), null],
    ["101 letters", "a".repeat(101), "too long"],
    ["100 letters with a combining accent", "e\u0301".repeat(100), null],
    ["101 letters with a combining accent", "e\u0301".repeat(101), "too long"],
    ["100 letters around blanks", ` ${"é".repeat(100)} `, null],
  ])("sign-up's first and last names: %s", (_what, name, issue) => {
    const errors = checkForm({ first_name: name, last_name: name, email: "ada@shop.ng" }, "signup");
    expect([errors.first_name ?? null, errors.last_name ?? null]).toEqual(issue ? ["First name is too long", "Last name is too long"] : [null, null]);
  });

  // The shop's backend keeps a copy of the table, in this program's edition's words.
  it("the backend double's table is this one", async () => {
    const double = (await import(/* @vite-ignore */ DOUBLE_LIMITS)) as { NAME_LIMITS: unknown };
    expect(double.NAME_LIMITS).toEqual(nameLimits(brandOf("pos")));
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
