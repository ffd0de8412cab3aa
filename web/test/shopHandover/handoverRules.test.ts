// What a handover says to each side.
import { describe, expect, it } from "vitest";
import { OwnershipRules, type Handover } from "../../src/shopHandover/handoverRules";

const NOW = Date.parse("2026-12-14T09:00:00Z");
const h = (over: Partial<Handover>): Handover => ({ id: "t1", status: "pending", to_name: "Bola", from_name: "Amara", effective_at: null, hold_note: null, ...over });

describe("status texts", () => {
  const later = "2026-12-17T10:05:00Z";
  const cases: Array<[string, Handover, string, string]> = [
    ["pending", h({}), "Waiting for Bola to accept", "From Amara"],
    ["accepted, before its time", h({ status: "accepted", effective_at: later }), "Becomes Bola's on Thu 17 Dec, 10:05", "Yours on Thu 17 Dec, 10:05"],
    // The server has not reported it completed yet: the shop is on its way.
    ["accepted, its time passed", h({ status: "accepted", effective_at: "2026-12-14T08:59:00Z" }), "Moving to Bola", "Moving to you"],
    ["accepted, no time", h({ status: "accepted" }), "Moving to Bola", "Moving to you"],
    ["accepted, held by the server", h({ status: "accepted", effective_at: later, hold_note: "Held while we check the payout account" }), "Held while we check the payout account", "Held while we check the payout account"],
    ["completed", h({ status: "completed" }), "Now owned by Bola", "Now owned by Bola"],
    ["declined", h({ status: "declined" }), "Bola declined", "Bola declined"],
    ["cancelled", h({ status: "cancelled" }), "Stopped", "Stopped"],
    ["expired", h({ status: "expired" }), "The offer expired", "The offer expired"],
  ];
  for (const [what, handover, owner, offered] of cases) {
    it(what, () => {
      expect([OwnershipRules.statusText(handover, "owner", NOW, "UTC"), OwnershipRules.statusText(handover, "offered", NOW, "UTC")]).toEqual([owner, offered]);
    });
  }
});
