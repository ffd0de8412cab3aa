// The open request's buttons for each side of it: what the recipient and the sender may press.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { beforeEach, describe, expect, it } from "vitest";
import { AskCard } from "../../src/requests/AsksScreen";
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
