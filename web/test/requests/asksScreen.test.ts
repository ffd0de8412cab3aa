// The open request's buttons for each side of it: what the recipient and the sender may press; the
// past requests' controls and empty states.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { beforeEach, describe, expect, it } from "vitest";
import { AskCard } from "../../src/requests/AsksPanel";
import { AskHistoryView } from "../../src/requests/AskHistoryScreen";
import { DEFAULT_FILTERS, useAskHistoryStore, type AskHistoryState } from "../../src/requests/askHistory";
import { ReceivedAskView } from "../../src/requests/ReceivedDialog";
import type { ReceivedDraft } from "../../src/requests/asksStore";
import { readAsk } from "../../src/requests/askRules";
import { useAsksStore } from "../../src/requests/asksStore";
import { resetAllStores } from "../../src/state/resets";

const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/&#x27;/g, "'").replace(/&amp;/g, "&").replace(/\s+/g, " ").trim();
const buttons = (html: string) => [...html.matchAll(/<button[^>]*>(.*?)<\/button>/g)].map((m) => text(m[1]!));

const ann = { id: "ann", name: "Ann Obi" };
const bola = { id: "bola", name: "Bola Adeyemi" };

function show(me: string, p: Record<string, unknown>): string {
  const ask = readAsk({ id: "a", shopId: "shop", status: "open", from: ann, to: bola, payload: {}, createdAt: "2026-01-01T10:00:00Z", updatedAt: "2026-01-01T10:00:00Z", ...p })!;
  return renderToStaticMarkup(createElement(AskCard, { ask, me, s: useAsksStore.getState(), onJob: () => {} }));
}

describe("the open request", () => {
  beforeEach(() => resetAllStores());

  it.each([
    ["a hold, for its recipient", "bola", { kind: "item_hold", itemName: "Rice", note: "Wrong label" }, ["Send", "Resume selling", "Decline", "Close request", "Back"]],
    ["a sale's removal, for its approver", "bola", { kind: "sale_delete", saleId: "s", payload: { back: 4000 } }, ["Send", "Approve · ₦4,000 back", "Decline", "Close request", "Back"]],
    ["a sale's removal, for its sender", "ann", { kind: "sale_delete", saleId: "s", payload: { back: 4000 } }, ["Send", "Close request", "Back"]],
    ["a request the server asks about, for its sender", "ann", { kind: "other", note: "Keys?", stillNeedAt: "2026-01-02T10:00:00Z" }, ["Send", "Keep open", "Close request", "Back"]],
    ["a price check, for its recipient", "bola", { kind: "price_check", itemName: "Rice", payload: { price: 500 } }, ["Send", "Update price", "Price is correct", "Decline", "Close request", "Back"]],
    ["a pack price, for its recipient", "bola", { kind: "pack_price", itemName: "Rice" }, ["Send", "Add pack price", "Done", "Decline", "Close request", "Back"]],
    ["stock received, for its recipient", "bola", { kind: "purchase_received", payload: { items: [] } }, ["Send", "Record purchase", "Done", "Decline", "Close request", "Back"]],
    ["a please-buy list, for its recipient", "bola", { kind: "purchase_request", payload: { items: [] } }, ["Send", "Buy these", "Done", "Decline", "Close request", "Back"]],
    ["a finished request", "bola", { kind: "other", note: "Keys?", status: "declined", declineReason: "No" }, ["Back"]],
  ])("%s", (_, me, p, want) => {
    expect(buttons(show(me, p))).toEqual(want);
  });

  it("shows the status and the refund for the approver", () => {
    const t = text(show("bola", { kind: "sale_delete", saleId: "s", payload: { back: 1250.5, refundMethodName: "Cash drawer" }, openedAt: "2026-01-01T10:05:00Z" }));
    expect(t).toContain("Seen by Bola");
    expect(t).toContain("₦1,250.50 back by Cash drawer");
  });
});

describe("a stock-received list", () => {
  const draft = (p: Partial<ReceivedDraft>): ReceivedDraft => ({
    clientId: "c", mode: "received", lines: [], supplier: null, suppliers: [{ id: "sup", name: "Bisi Wholesale" }], note: "", people: [bola], peopleLoading: false,
    to: "bola", peopleError: null, isSending: false, error: null, search: "", query: "", results: [], searching: false, searchError: null, picker: null, ...p,
  });
  const shirt = { itemId: "shirt", optionId: null, name: "Shirt", hasVariants: true };
  const render = (p: Partial<ReceivedDraft>) => renderToStaticMarkup(createElement(ReceivedAskView, { draft: draft(p) }));

  it("asks which variant in place of the search, and can go back", () => {
    const html = render({ results: [shirt], picker: { itemId: "shirt", name: "Shirt", variants: [{ itemId: "shirt", optionId: "L", name: "Shirt · Large", hasVariants: false }], loading: false, error: null } });
    expect(buttons(html)).toEqual(["Shirt · Large", "Back to search", "Send"]);
    expect(text(html)).toContain("Which Shirt?");
    expect(html).not.toContain("Search or scan a product");
  });

  it("lists lines with their expiry, the supplier menu and the line it sends; a line of 0 keeps Send off", () => {
    const lines = [{ itemId: "shirt", optionId: "L", name: "Shirt · Large", qty: "12", expiry: "2027-03-01" }, { itemId: "rice", optionId: null, name: "Rice", qty: "1", expiry: null }];
    const html = render({ lines, supplier: { id: "sup", name: "Bisi Wholesale" } });
    expect(buttons(html)).toEqual(["Expires 1 Mar 2027", "Remove", "Add expiry date", "Remove", "Send"]);
    expect(text(html)).toContain("Not sure Bisi Wholesale");
    expect(text(html)).toContain("Stock received: Shirt · Large × 12 and 1 more from Bisi Wholesale");
    expect(render({ lines: [{ ...lines[1]!, qty: "0" }], mode: "buy" })).toMatch(/<button[^>]*disabled=""[^>]*>Send<\/button>/);
    const nobody = text(render({ mode: "buy", people: [], to: null }));
    expect(nobody).toContain("Add each item we need and how many. Supplier");
    expect(nobody).toContain("No one has permission to handle this yet. Update a role in Staff first.");
  });
});

describe("the past requests screen", () => {
  const finished = readAsk({ id: "p", shopId: "shop", kind: "restock", status: "done", from: ann, to: bola, payload: {}, createdAt: "2026-01-01T10:00:00Z", updatedAt: "2026-01-01T11:00:00Z" })!;
  const render = (p: Partial<AskHistoryState>) => {
    resetAllStores();
    return renderToStaticMarkup(createElement(AskHistoryView, { h: { ...useAskHistoryStore.getState(), shopId: "shop", personId: "ann", ...p } }));
  };
  const selects = (html: string) => [...html.matchAll(/<select aria-label="([^"]+)"/g)].map((m) => m[1]);
  const two = [ann, bola];

  it.each([
    ["one's own, one person: kind, outcome and period only", { canSeeShop: false, people: [ann] }, ["Kind", "Outcome", "Period"]],
    ["the shop's to see, two people", { canSeeShop: true, people: two }, ["Scope", "Person", "Kind", "Outcome", "Period"]],
    ["two people but not the shop", { canSeeShop: false, people: two }, ["Person", "Kind", "Outcome", "Period"]],
  ])("%s", (_, p, want) => expect(selects(render(p))).toEqual(want));

  it.each([
    ["nothing finished yet", {}, "No finished requests yet. Requests show here once they're done, declined or closed."],
    ["nothing matches", { filters: { ...DEFAULT_FILTERS, outcome: "declined" } }, "Nothing matches these filters."],
    ["offline", { error: "Past requests need an internet connection." }, "Past requests need an internet connection. Try again"],
    ["an entry with a next page", { asks: [finished], next: "20" }, "Ann Obi → Bola Adeyemi · Low stock Show more"],
  ])("%s", (_, p, want) => expect(text(render(p))).toContain(want));
});
