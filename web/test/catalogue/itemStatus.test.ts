// The products screen's status controls: which switch each person is offered for a product or a
// variant, the question before switching a product off, the sentences of each outcome, and the
// storefront switch that shows to more people than it works for.
import { describe, expect, it } from "vitest";
import { ItemStatusRules, type StatusSubject } from "../../src/catalogue/itemStatusRules";

const R = 1, C = 2, U = 4;
const owner = { inventory: 15, store_settings: 15 };
const manager = { inventory: 15, store_settings: R };
const clerk = { inventory: R | C, store_settings: 0 };
const settingsOnly = { inventory: R, store_settings: R | U };

describe("offered switch", () => {
  const product = (active: boolean, hasVariants = false): StatusSubject => ({ kind: "product", active, hasVariants });
  const variant = (active: boolean): StatusSubject => ({ kind: "variant", active });
  it.each([
    ["owner, active product", owner, product(true), "deactivate"],
    ["owner, inactive product", owner, product(false), "reactivate"],
    ["manager, active variant", manager, variant(true), "deactivate"],
    ["manager, inactive variant", manager, variant(false), "reactivate"],
    // Creating products is not changing them.
    ["clerk with view and add", clerk, product(true), null],
    ["settings right alone", settingsOnly, variant(false), null],
    ["masks not read yet", null, product(true), null],
  ] as const)("%s → %s", (_, masks, subject, offered) => {
    expect(ItemStatusRules.offered(subject, masks)).toBe(offered);
  });
});

describe("question and outcomes", () => {
  it.each([
    [{ kind: "product", active: true, hasVariants: true }, "deactivate", ["Deactivate “Tea”?", "It and all its variants are hidden from the POS and marketplace."]],
    [{ kind: "product", active: true, hasVariants: false }, "deactivate", ["Deactivate “Tea”?", "It's hidden from the POS and marketplace."]],
    [{ kind: "product", active: false, hasVariants: true }, "reactivate", null],
    [{ kind: "variant", active: true }, "deactivate", null],
  ] as const)("%o %s asks %o", (subject, action, expected) => {
    const q = ItemStatusRules.question("Tea", subject, action);
    if (expected === null) return expect(q).toBeNull();
    expect(q).toEqual({ title: expected[0], body: [expected[1], "Nothing is deleted, and you can reactivate it any time."] });
  });

  it.each([
    ["product", "deactivate", "Item deactivated — hidden from POS and marketplace.", "Failed to deactivate item. Please try again."],
    ["product", "reactivate", "Item reactivated — now visible in POS and marketplace.", "Failed to reactivate item. Please try again."],
    ["variant", "deactivate", "Variant deactivated.", "Failed to deactivate variant. Please try again."],
    ["variant", "reactivate", "Variant reactivated.", "Failed to reactivate variant. Please try again."],
  ] as const)("%s %s: %s / %s", (kind, action, done, failed) => {
    expect([ItemStatusRules.outcome(kind, action), ItemStatusRules.failure(kind, action)]).toEqual([done, failed]);
  });
});

describe("Listed on storefront", () => {
  it.each([
    ["owner, partner", owner, true, "works"],
    ["settings right alone, partner", settingsOnly, true, "works"],
    // The products right shows the switch, but being listed is the shop's storefront: it refuses.
    ["manager, partner", manager, true, "refuses"],
    ["clerk, partner", clerk, true, "hidden"],
    ["owner, not a partner", owner, false, "hidden"],
    ["masks not read yet", null, true, "hidden"],
  ] as const)("%s → %s", (_, masks, partner, shown) => {
    expect(ItemStatusRules.listedSwitch(masks, partner)).toBe(shown);
  });

  it("outcome texts", () => {
    expect([ItemStatusRules.listedOutcome(true), ItemStatusRules.listedOutcome(false)]).toEqual(["Item is now visible on marketplace.", "Item hidden from marketplace."]);
  });
});

