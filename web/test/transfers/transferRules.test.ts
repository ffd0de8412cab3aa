import { describe, expect, it } from "vitest";
import { AppError } from "../../src/api/errors";
import { TransferRetryIds, type RetryStorage } from "../../src/transfers/transferRetryIds";
import { logAfterDelete, logAfterEdit } from "../../src/transfers/transfersLogStore";
import {
  clampEditQty, editQtyRefusal, reasonRefusal, TransferCheckout, transferContentKey, TransferEditParams, transferRefusal, wholeQuantity,
  type TransferDraft, type TransferParams,
} from "../../src/transfers/transferRules";

const draft = (more: Partial<TransferDraft> = {}): TransferDraft => ({
  shopId: "shop", userId: "me", fromLocationId: "front", toLocationId: "back",
  lines: [
    { productId: "rice", selectedQty: 3, cost: 2480 },
    { productId: "shirt", optionId: "shirt-xl", selectedQty: 0, cost: 900 },
    { productId: "beans", selectedQty: 2, cost: 1500 },
  ],
  ...more,
});

function failureOf(f: () => unknown): [string, string] | null {
  try {
    f();
    return null;
  } catch (e) {
    return [(e as AppError).code, (e as AppError).message];
  }
}

describe("building a transfer", () => {
  it.each<[string, Partial<TransferDraft>, [string, string] | null]>([
    ["no destination", { toLocationId: null }, ["MISSING_LOCATION", "No new location selected"]],
    ["the destination is the source", { toLocationId: "front" }, ["MISSING_LOCATION", "No new location selected"]],
    ["every line at 0", { lines: [{ productId: "rice", selectedQty: 0, cost: 1 }] }, ["NO_ITEMS_SELECTED", "No items selected"]],
    ["no lines", { lines: [] }, ["NO_ITEMS_SELECTED", "No items selected"]],
    ["lines with something selected", {}, null],
  ])("%s", (_what, more, want) => {
    expect(failureOf(() => TransferCheckout.buildParams(draft(more)))).toEqual(want);
  });

  it("keeps only selected lines, with the variant or null and the cost", () => {
    const p = TransferCheckout.buildParams(draft({ lines: [...draft().lines, { productId: "shirt", optionId: "shirt-s", selectedQty: 1, cost: 900 }] }));
    expect(p).toEqual({
      p_shop_id: "shop", p_old_location_id: "front", p_new_location_id: "back", p_user_id: "me",
      p_items: [
        { product_id: "rice", option_id: null, quantity: 3, cost_price: 2480 },
        { product_id: "beans", option_id: null, quantity: 2, cost_price: 1500 },
        { product_id: "shirt", option_id: "shirt-s", quantity: 1, cost_price: 900 },
      ],
    });
  });

  it.each<[string, Partial<TransferParams>, string | null]>([
    ["no source", { p_old_location_id: "" }, "Choose two different locations"],
    ["equal locations", { p_new_location_id: "front" }, "Choose two different locations"],
    ["a quantity of 0", { p_items: [{ product_id: "rice", option_id: null, quantity: 0, cost_price: 0 }] }, "Every quantity must be more than 0"],
    ["a sound request", {}, null],
  ])("the submission refuses %s", (_what, more, want) => {
    expect(transferRefusal({ ...TransferCheckout.buildParams(draft()), ...more })).toBe(want);
  });
});

describe("the retry id of a transfer's content", () => {
  const storage = (): RetryStorage & { m: Map<string, string> } => {
    const m = new Map<string, string>();
    return { m, getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v) };
  };
  const params = (items: Array<[string, string | null, number, number?]>, more: Partial<TransferParams> = {}): TransferParams => ({
    p_shop_id: "shop", p_old_location_id: "front", p_new_location_id: "back", p_user_id: "me",
    p_items: items.map(([product_id, option_id, quantity, cost_price = 100]) => ({ product_id, option_id, quantity, cost_price })),
    ...more,
  });
  const base = params([["rice", null, 3], ["shirt", "xl", 1], ["shirt", "s", 2]]);

  it.each<[string, TransferParams, boolean]>([
    ["the same lines in another order", params([["shirt", "s", 2], ["rice", null, 3], ["shirt", "xl", 1]]), true],
    ["another cost or user", params([["rice", null, 3, 999], ["shirt", "xl", 1], ["shirt", "s", 2]], { p_user_id: "other" }), true],
    ["one quantity changed", params([["rice", null, 4], ["shirt", "xl", 1], ["shirt", "s", 2]]), false],
    ["another variant", params([["rice", null, 3], ["shirt", "m", 1], ["shirt", "s", 2]]), false],
    ["the locations swapped", params([["rice", null, 3], ["shirt", "xl", 1], ["shirt", "s", 2]], { p_old_location_id: "back", p_new_location_id: "front" }), false],
    ["another shop", params([["rice", null, 3], ["shirt", "xl", 1], ["shirt", "s", 2]], { p_shop_id: "shop-2" }), false],
  ])("%s: same id %s", (_what, other, same) => {
    const s = storage();
    let n = 0;
    const newId = () => `id-${++n}`;
    const first = TransferRetryIds.take(transferContentKey(base), newId, s);
    expect(TransferRetryIds.take(transferContentKey(other), newId, s) === first).toBe(same);
  });

  it("is reused by every retry, kept across a reload, and new once the transfer succeeded", () => {
    const s = storage();
    let n = 0;
    const newId = () => `id-${++n}`;
    const key = transferContentKey(base);
    expect([TransferRetryIds.take(key, newId, s), TransferRetryIds.take(key, newId, s)]).toEqual(["id-1", "id-1"]);
    // A reload reads the same storage afresh.
    const reloaded = { getItem: (k: string) => s.m.get(k) ?? null, setItem: (k: string, v: string) => void s.m.set(k, v) };
    expect(TransferRetryIds.take(key, newId, reloaded)).toBe("id-1");
    TransferRetryIds.forget(key, s);
    expect(TransferRetryIds.take(key, newId, s)).toBe("id-2");
  });

  it("names, across a reload, the ids kept for the shop under other content, oldest first, never another shop's", () => {
    const s = storage();
    let n = 0;
    const newId = () => `id-${++n}`;
    const changed = (qty: number, more: Partial<TransferParams> = {}) => transferContentKey(params([["rice", null, qty]], more));
    for (const key of [changed(5), changed(1, { p_shop_id: "shop-2" }), changed(6)]) TransferRetryIds.take(key, newId, s);
    const reloaded = { getItem: (k: string) => s.m.get(k) ?? null, setItem: (k: string, v: string) => void s.m.set(k, v) };
    expect(TransferRetryIds.others(changed(7), reloaded).map((k) => k.id)).toEqual(["id-1", "id-3"]);
    expect(TransferRetryIds.others(changed(6), reloaded)).toEqual([{ key: changed(5), id: "id-1" }]);
    expect(TransferRetryIds.others("not a key", reloaded)).toEqual([]);
  });
});

describe("editing and deleting a transfer", () => {
  it.each<[string, boolean]>([
    ["", false], ["   ", false], ["Mistake", false], ["  wrong\n", false], ["Wrong count", true], ["Incorrect  \t transfer", true],
  ])("the reason %j passes: %s", (reason, ok) => {
    expect(reasonRefusal(reason)).toBe(ok ? null : "Please enter a reason with at least 2 words.");
  });

  it("sends only the changed items", () => {
    expect(
      TransferEditParams.build("shop", "t-1", [
        { transferItemId: "a", movedQty: 5, newQty: 5, remove: false },
        { transferItemId: "b", movedQty: 5, newQty: 2, remove: false },
        { transferItemId: "c", movedQty: 1, newQty: 1, remove: true },
      ]),
    ).toEqual({
      p_shop_id: "shop", p_transfer_id: "t-1",
      p_items: [{ transfer_item_id: "b", new_qty: 2, should_delete: false }, { transfer_item_id: "c", new_qty: 0, should_delete: true }],
    });
  });

  it.each<[number, number, number, number]>([
    // typed, moved, left at the source, kept
    [0, 5, 3, 1],
    [9, 5, 3, 8],
    [7, 5, 3, 7],
    [6, 5, -2, 5],
    [2.7, 5, 0, 2],
  ])("the stepper keeps %s (moved %s, %s left) at %s", (typed, moved, left, want) => {
    expect(clampEditQty(typed, moved, left)).toBe(want);
  });

  // Typed in the edit dialog, a quantity is refused as typed, never held to the stepper's bounds.
  it.each<[string, number, number, string | null]>([
    // typed, moved, left at the source, said
    ["7", 5, 3, null],
    ["8", 5, 3, null],
    ["", 5, 3, null],
    ["9", 5, 3, "At most 8 can be moved"],
    ["6", 5, -2, "At most 5 can be moved"],
    ["0", 5, 3, "Every quantity must be more than 0"],
    ["2.7", 5, 0, "Whole numbers only"],
    ["1,5", 5, 0, "Whole numbers only"],
    ["1,000", 5, 3, "At most 8 can be moved"],
  ])("the edit dialog refuses %j (moved %s, %s left) with %j", (typed, moved, left, said) => {
    expect(editQtyRefusal(typed, moved, left)).toBe(said);
  });

  it.each<[string, unknown]>([["3", { qty: 3 }], [" 12 ", { qty: 12 }], ["1.5", { refusal: "Whole numbers only" }], ["-1", { refusal: "Whole numbers only" }], ["", { refusal: "Whole numbers only" }], ["1,500", { qty: 1500 }], ["1,5", { refusal: "Whole numbers only" }]])(
    "the transfer screen reads %j as %j",
    (typed, want) => expect(wholeQuantity(typed)).toEqual(want),
  );
});

describe("the log after a change made here", () => {
  const row = (id: string, itemCount: number, quantity: number) => ({
    id, createdAt: "2026-12-13T10:00:00.000Z", fromId: "front", fromName: "Front", toId: "back", toName: "Back", userId: "me", userName: "Me", itemCount, quantity,
  });
  const before = { rows: [row("a", 2, 5), row("b", 1, 4)], totals: { totalTransfers: 2, itemsMoved: 9 }, detail: { ...row("a", 2, 5), items: [] } };

  it("an edit sets the new item count and moves the quantity figure by the difference", () => {
    const after = logAfterEdit(before, { ...row("a", 1, 2), items: [] });
    expect([after.rows.map((r) => [r.id, r.itemCount, r.quantity]), after.totals, after.detail?.itemCount]).toEqual([[["a", 1, 2], ["b", 1, 4]], { totalTransfers: 2, itemsMoved: 6 }, 1]);
  });

  it.each<[string, (s: typeof before) => ReturnType<typeof logAfterDelete>]>([
    ["a deletion", (s) => logAfterDelete(s, "a")],
    ["an edit that removes every item", (s) => logAfterEdit(s, { ...row("a", 0, 0), items: [] })],
  ])("%s takes the transfer out of the list and the figures and closes its panel", (_what, change) => {
    const after = change(before);
    expect([after.rows.map((r) => r.id), after.totals, after.detail]).toEqual([["b"], { totalTransfers: 1, itemsMoved: 4 }, null]);
  });
});
