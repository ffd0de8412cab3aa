// Merging, boxes and holds of requests between staff, as golden tables over small asks.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { followAskFrames } from "../../src/requests/askFrames";
import { AskHolds, AskRefund, AskSheetRules, AskWords, ReceivedAskRules, askNumberRefusal, boxOf, sheetNumberRefusal, type ReceivedLine, mergeAsks, readAsk, type Ask, type AskHold } from "../../src/requests/askRules";
import { AsksActions, useAsksStore } from "../../src/requests/asksStore";
import { AskHistoryRules, DEFAULT_FILTERS, type AskHistoryFilters } from "../../src/requests/askHistory";
import { resetAllStores } from "../../src/state/resets";
import { sheetProductOfLine } from "../../src/requests/lineAsk";
import type { CartLine } from "../../src/selling/cartTypes";

const ME = "me";
function ask(p: Partial<Ask> & { id: string }): Ask {
  return readAsk({
    shopId: "shop", kind: "other", status: "open", from: { id: "ann", name: "Ann Obi" }, to: { id: ME, name: "Me Too" },
    payload: {}, messages: [], createdAt: "2026-01-01T10:00:00Z", updatedAt: "2026-01-01T10:00:00Z", ...p,
  })!;
}
const msg = { id: "m1", author: { id: "ann", name: "Ann" }, body: "hi", at: "2026-01-01T10:00:00Z" };

describe("merging", () => {
  const cases: Array<[string, Ask | undefined, Ask, { status: string; messages: number }]> = [
    ["nothing stored: the incoming one", undefined, ask({ id: "a" }), { status: "open", messages: 0 }],
    ["an older copy changes nothing", ask({ id: "a", updatedAt: "2026-01-01T11:00:00Z" }), ask({ id: "a", status: "done", updatedAt: "2026-01-01T10:00:00Z" }), { status: "open", messages: 0 }],
    ["a newer copy replaces", ask({ id: "a" }), ask({ id: "a", status: "declined", updatedAt: "2026-01-01T10:00:01Z" }), { status: "declined", messages: 0 }],
    ["the same time replaces", ask({ id: "a" }), ask({ id: "a", status: "closed" }), { status: "closed", messages: 0 }],
    ["messages stay when the incoming has none", ask({ id: "a", messages: [msg] }), ask({ id: "a", status: "done", updatedAt: "2026-01-02T00:00:00Z" }), { status: "done", messages: 1 }],
  ];
  it.each(cases)("%s", (_, stored, incoming, want) => {
    const m = mergeAsks(stored, incoming);
    expect({ status: m.status, messages: m.messages.length }).toEqual(want);
  });

  it.each([
    ["open to me", ask({ id: "a" }), "for_you"],
    ["open from me", ask({ id: "a", from: { id: ME, name: "Me" }, to: { id: "ann", name: "Ann" } }), "asked"],
    ["finished, either way", ask({ id: "a", status: "declined" }), "done"],
    ["someone else's", ask({ id: "a", to: { id: "bob", name: "Bob" } }), null],
  ])("box: %s", (_, a, box) => expect(boxOf(a, ME)).toBe(box));
});

describe("applying asks to the store", () => {
  beforeEach(() => {
    resetAllStores();
    useAsksStore.setState({ shopId: "shop", personId: ME, waitingOnMe: 1, boxIds: { for_you: ["a"], asked: [], done: ["z"] }, asksMap: { a: ask({ id: "a" }) } });
  });
  const s = () => useAsksStore.getState();

  it("a newer ask no longer open moves to done and lowers the waiting count; an older frame changes nothing", () => {
    AsksActions.frame({ ...ask({ id: "a", status: "done", updatedAt: "2026-01-01T12:00:00Z" }) });
    expect(s().boxIds).toEqual({ for_you: [], asked: [], done: ["a", "z"] });
    expect(s().waitingOnMe).toBe(0);
    AsksActions.frame({ ...ask({ id: "a", updatedAt: "2026-01-01T11:00:00Z" }) });
    expect(s().asksMap.a?.status).toBe("done");
    expect(s().waitingOnMe).toBe(0);
  });

  it("a new ask for me is placed first and counted; the count never goes below 0", () => {
    AsksActions.apply(ask({ id: "b" }));
    expect(s().boxIds.for_you).toEqual(["b", "a"]);
    expect(s().waitingOnMe).toBe(2);
    useAsksStore.setState({ waitingOnMe: 0 });
    AsksActions.apply(ask({ id: "b", status: "closed", updatedAt: "2026-01-03T00:00:00Z" }));
    expect(s().waitingOnMe).toBe(0);
  });

  it.each([
    ["another shop", { shopId: "other" }],
    ["neither from nor to me", { to: { id: "bob", name: "Bob" } }],
  ])("ignores an ask of %s", (_, p) => {
    AsksActions.apply(ask({ id: "c", ...p }));
    expect(s().asksMap.c).toBeUndefined();
  });

  it.each([
    ["no id", { status: "open" }],
    ["a status that is not text", { id: "c", status: 1 }],
  ])("ignores a frame with %s", (_, f) => {
    AsksActions.frame({ ...ask({ id: "c" }), ...f, ...(("id" in f) ? {} : { id: undefined }) });
    expect(Object.keys(s().asksMap)).toEqual(["a"]);
  });
});

describe("holds", () => {
  const hold = (itemId: string, optionId: string | null): AskHold => ({ askId: "h", itemId, optionId, itemName: "Rice", reason: "", by: { id: "ann", name: "Ann" }, at: "" });
  const holds = [hold("rice", null), hold("oil", "5l")];
  it.each([
    ["a hold on the whole product covers every variant", "rice", "1kg", "rice"],
    ["and the product without a variant", "rice", null, "rice"],
    ["a variant's hold covers that variant", "oil", "5l", "oil"],
    ["but not another variant", "oil", "1l", null],
    ["nor the product itself", "oil", null, null],
    ["an item without holds", "salt", null, null],
  ])("%s", (_, itemId, optionId, want) => expect(AskHolds.of(holds, itemId, optionId)?.itemId ?? null).toBe(want));
});

describe("drafts", () => {
  it.each([
    ["price check without a price", { kind: "price_check", price: null }, ""],
    ["price check", { kind: "price_check", price: 1250.5 }, "Is ₦1,250.50 right for Rice?"],
    ["pack price needs both numbers", { kind: "pack_price", packQty: "12", packPrice: "x" }, ""],
    ["pack price reads commas", { kind: "pack_price", packQty: "12", packPrice: " 4,000 " }, "Add a pack price for Rice: 12 for ₦4,000"],
    ["low stock with a negative stock", { kind: "restock", stock: -2, buyQty: "0" }, "Low stock: Rice"],
    ["low stock in full", { kind: "restock", stock: 3, buyQty: "10" }, "Low stock: Rice · 3 left · buy 10"],
    ["low stock, how many to buy refused", { kind: "restock", stock: 3, buyQty: "1O" }, "Low stock: Rice · 3 left · buy —"],
    ["hold needs a reason", { kind: "item_hold", note: "  " }, ""],
  ])("preview: %s", (_, d, want) => {
    expect(AskWords.preview({ name: "Rice", price: null, stock: null, packQty: "", packPrice: "", buyQty: "", note: "", ...d })).toBe(want);
  });

  // A number box of the sheet keeps what was typed: text that is no number is said beside it and
  // holds the request back, where "1O" to buy once went without its number and "1,5" went as 15.
  it.each([
    ["restock", { buyQty: "10" }, "buyQty", null, true],
    ["restock", { buyQty: "" }, "buyQty", null, true],
    ["restock", { buyQty: "1O" }, "buyQty", "Type a number, like 6", false],
    ["pack_price", { packQty: "1,5", packPrice: "4000" }, "packQty", "Type a number, like 6", false],
    ["pack_price", { packQty: "6", packPrice: "4.000,50" }, "packPrice", "Type an amount, like 1500", false],
  ] as const)("a %s request with %j: %s said %j, ready %s", (kind, typed, field, said, ready) => {
    const d = { kind, name: "Rice", price: null, stock: 3, packQty: "", packPrice: "", buyQty: "", note: "", ...typed };
    expect(sheetNumberRefusal(d, field)).toBe(said);
    expect(AskSheetRules.request({ ...d, clientId: "c", to: "bob", itemId: "rice", optionId: null }) !== null).toBe(ready);
  });

  it("a received line's quantity that is no number is said so, the list's preview shows none for it, and adding the product again leaves it as typed", () => {
    expect([askNumberRefusal("2"), askNumberRefusal(""), askNumberRefusal("two")]).toEqual([null, null, "Type a number, like 6"]);
    const line = { itemId: "rice", optionId: null, name: "Rice", expiry: null };
    expect(["2.5", "1,500", "two", "1,5", ""].map((qty) => ReceivedAskRules.preview("received", [{ ...line, qty }], null))).toEqual([
      "Stock received: Rice × 2.5", "Stock received: Rice × 1,500", "Stock received: Rice × —", "Stock received: Rice × —", "Stock received: Rice × —",
    ]);
    expect(ReceivedAskRules.add([{ ...line, qty: "two" }], line).map((l) => l.qty)).toEqual(["two"]);
    expect(ReceivedAskRules.add([{ ...line, qty: "1,500" }], line).map((l) => l.qty)).toEqual(["1501"]);
  });

  it("a please-buy list adds repeats, and one line of quantity 0 cannot be sent", () => {
    let lines = ReceivedAskRules.add([], { itemId: "rice", optionId: null, name: "Rice" });
    lines = ReceivedAskRules.add(lines, { itemId: "rice", optionId: null, name: "Rice" });
    lines = ReceivedAskRules.add(lines, { itemId: "oil", optionId: "5l", name: "Oil · 5l" });
    expect(lines.map((l) => l.qty)).toEqual(["2", "1"]);
    expect(ReceivedAskRules.preview("buy", lines, "Mama Put")).toBe("Please buy: Rice × 2 and 1 more from Mama Put");
    const [rice, oil] = lines as [ReceivedLine, ReceivedLine];
    const zero = [{ ...rice, qty: "0" }];
    expect(ReceivedAskRules.ready(zero)).toBe(false);
    expect(ReceivedAskRules.request({ mode: "buy", clientId: "c", to: "bob", lines: zero, supplierId: null, note: "" })).toBeNull();
    const withExpiry = [{ ...rice, expiry: "2027-03-01" }, { ...oil, expiry: "March" }];
    const sent = ReceivedAskRules.request({ mode: "received", clientId: "c", to: "bob", lines: withExpiry, supplierId: null, note: "" })!;
    expect((sent.payload as { items: unknown[] }).items).toEqual([
      { itemId: "rice", optionId: null, qty: 2, expiry: "2027-03-01" },
      { itemId: "oil", optionId: "5l", qty: 1 },
    ]);
  });
});

describe("past requests", () => {
  // 23:30 UTC on 31 Jan is already 1 Feb in the shop's zone.
  const NOW = Date.parse("2026-01-31T23:30:00Z");
  const f = (p: Partial<AskHistoryFilters>): AskHistoryFilters => ({ ...DEFAULT_FILTERS, ...p });
  it.each([
    ["all time sends no range", f({}), { scope: "mine" }],
    ["today is the shop's day", f({ period: "today", kind: "restock" }), { scope: "mine", kind: "restock", from: "2026-02-01T00:00:00+01:00", to: "2026-02-02T00:00:00+01:00" }],
    ["7 days end tomorrow", f({ period: "7d" }), { scope: "mine", from: "2026-01-26T00:00:00+01:00", to: "2026-02-02T00:00:00+01:00" }],
    ["30 days", f({ period: "30d", scope: "shop", person: "ann" }), { scope: "shop", person: "ann", from: "2026-01-03T00:00:00+01:00", to: "2026-02-02T00:00:00+01:00" }],
    ["this month", f({ period: "month", outcome: "declined" }), { scope: "mine", outcome: "declined", from: "2026-02-01T00:00:00+01:00", to: "2026-02-02T00:00:00+01:00" }],
    ["a custom range is ordered", f({ period: "custom", custom: { from: "2026-01-10", to: "2026-01-05" } }), { scope: "mine", from: "2026-01-05T00:00:00+01:00", to: "2026-01-11T00:00:00+01:00" }],
    ["a custom range without an end is one day", f({ period: "custom", custom: { from: "2026-01-10", to: null } }), { scope: "mine", from: "2026-01-10T00:00:00+01:00", to: "2026-01-11T00:00:00+01:00" }],
  ])("%s", (_, filters, want) => expect(AskHistoryRules.query(filters, NOW)).toEqual(want));

  it("groups entries by the shop's day they ended", () => {
    const done = (id: string, doneAt: string) => ask({ id, status: "done", doneAt });
    const groups = AskHistoryRules.groups([done("a", "2026-01-31T23:10:00Z"), done("b", "2026-01-31T10:00:00Z"), done("c", "2026-01-28T10:00:00Z")], NOW);
    expect(groups.map((g) => [g.label, g.asks.map((a) => a.id)])).toEqual([["Today", ["a"]], ["Yesterday", ["b"]], ["Wed 28 Jan", ["c"]]]);
  });
});

describe("what a product may be asked", () => {
  const product = { id: "p", name: "Rice", price: 500 as number | null, stock: null, hasVariants: false, mayHold: true };
  it.each([
    ["a plain product with a price", product, ["price_check", "pack_price", "restock", "item_hold", "other"]],
    ["no price known: no price check", { ...product, price: null }, ["pack_price", "restock", "item_hold", "other"]],
    ["with variants: neither price kind", { ...product, hasVariants: true }, ["restock", "item_hold", "other"]],
    ["not to be held", { ...product, mayHold: false }, ["price_check", "pack_price", "restock", "other"]],
  ])("%s", (_, p, kinds) => expect(AskSheetRules.kinds(p)).toEqual(kinds));

  const held = (itemId: string, optionId: string | null): AskHold => ({ askId: "h", itemId, optionId, itemName: "", reason: "", by: { id: "ann", name: "Ann" }, at: "" });
  const line = (over: Partial<CartLine>) => ({ id: "rice", type: "product", productId: "rice", name: "Rice", productName: "Rice", basePrice: 500, availableQty: 4, ...over }) as CartLine;
  const shirtL = { id: "shirt-L", type: "variant" as const, productId: "shirt", name: "Large", productName: "Shirt" };
  it.each([
    ["a plain line", line({}), [], { id: "rice", name: "Rice", price: 500, stock: 4, hasVariants: false, mayHold: true }, null],
    ["a variant, named under its product", line(shirtL), [], { id: "shirt", name: "Shirt · Large", hasVariants: true, mayHold: true }, "shirt-L"],
    ["a product already on hold", line({}), [held("rice", null)], { mayHold: false }, null],
    ["a variant held as a whole product", line(shirtL), [held("shirt", null)], { mayHold: false }, "shirt-L"],
    ["another variant's hold", line(shirtL), [held("shirt", "shirt-S")], { mayHold: true }, "shirt-L"],
  ])("asked from the till's line: %s", (_, l, holds, product, optionId) => {
    const got = sheetProductOfLine(l, holds);
    expect(got.product).toMatchObject(product);
    expect(got.optionId).toBe(optionId);
  });

  it.each([
    [{ id: "b", name: "Bola Adeyemi" }, 4000, "Send to Bola for approval · ₦4,000 back"],
    [null, 0.0005, "Send for approval"],
  ])("the sale request's button: %#", (to, back, label) => expect(AskRefund.sendLabel(to, back)).toBe(label));
});

describe("the frames", () => {
  function fakeClient() {
    const frames = new Map<string, (d: unknown) => void>();
    return {
      frames,
      onFrame: (type: string, h: (d: unknown) => void) => (frames.set(type, h), () => frames.delete(type)),
      onReady: () => () => {},
      onResync: () => () => {},
    };
  }

  it("asks_changed reloads once after 400 ms of quiet, and only for a member selling with a PIN", () => {
    vi.useFakeTimers();
    const refresh = vi.spyOn(AsksActions, "refresh").mockResolvedValue();
    try {
      let pin = true;
      const client = fakeClient();
      const stop = followAskFrames(client as never, () => pin);
      const changed = client.frames.get("asks_changed")!;
      changed({});
      vi.advanceTimersByTime(300);
      changed({});
      vi.advanceTimersByTime(399);
      expect(refresh).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(refresh).toHaveBeenCalledTimes(1);
      pin = false;
      changed({});
      vi.advanceTimersByTime(1000);
      expect(refresh).toHaveBeenCalledTimes(1);
      stop();
      expect(client.frames.size).toBe(0);
    } finally {
      refresh.mockRestore();
      vi.useRealTimers();
    }
  });
});
