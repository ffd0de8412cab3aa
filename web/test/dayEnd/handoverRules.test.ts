// What the next person reads of a handover, and what the leaving seller sends.
import { describe, expect, it } from "vitest";
import type { DaySummary } from "../../src/dayEnd/daySummaryRepo";
import type { ReceivedHandover } from "../../src/dayEnd/handoversApi";
import { HandoverRules } from "../../src/dayEnd/handoverRules";

const money = (n: number) => `₦${n}`;
const handover = (over: Partial<ReceivedHandover> = {}): ReceivedHandover => ({
  id: "h1", authorId: "u-ada", authorName: "Ada Obi", at: "2026-12-13T14:05:00", note: "", salesCount: 1, salesTotal: 500,
  collectedTotal: 450, methods: [], openAsks: 0, heldCarts: 0, from: null, ...over,
});

describe("a handover as the next person reads it", () => {
  it.each([
    // isOwner, figures, lines
    [true, {}, ["1 sale · ₦500", "₦450 collected"]],
    [false, {}, ["1 sale"]],
    [false, { salesCount: 3, openAsks: 1, heldCarts: 2 }, ["3 sales", "1 request still open", "2 held carts"]],
    [true, { salesCount: 0, salesTotal: 0, collectedTotal: 0, openAsks: 2, heldCarts: 1 }, ["0 sales · ₦0", "₦0 collected", "2 requests still open", "1 held cart"]],
  ] as const)("owner %s, %j", (isOwner, over, lines) => {
    expect(HandoverRules.cardLines(handover(over), isOwner, money)).toEqual(lines);
  });

  it("title by first name (or Staff), time today or with the weekday, never for its author", () => {
    expect(HandoverRules.title(handover())).toBe("Shift notes from Ada");
    expect(HandoverRules.title(handover({ authorName: "  " }))).toBe("Shift notes from Staff");
    expect(HandoverRules.when("2026-12-13T14:05:00", new Date("2026-12-13T20:00:00"))).toBe("14:05");
    expect(HandoverRules.when("2026-12-12T09:30:00", new Date("2026-12-13T08:00:00"))).toBe("Sat, 09:30");
    expect(HandoverRules.isForMe(handover(), "u-ada")).toBe(false);
    expect(HandoverRules.isForMe(handover(), "u-bola")).toBe(true);
    expect(HandoverRules.isForMe(handover(), null)).toBe(false);
  });
});

describe("what the leaving seller sends", () => {
  const summary = { sales_count: 2, sales_total: 900, collected_total: 700, methods: [{ method_name: "Cash", code: "cash", amount: 700 }] } as DaySummary;

  it("the figures, the open counts and the note trimmed to 280 characters; nothing before the figures load", () => {
    const note = " " + "🙂".repeat(300) + " ";
    const body = HandoverRules.toSend({ summary, from: "2026-12-13T08:00:00.000Z", openAsks: 1, heldCarts: 0, note });
    expect(body).toMatchObject({ salesCount: 2, salesTotal: 900, collectedTotal: 700, methods: [{ name: "Cash", amount: 700 }], openAsks: 1, heldCarts: 0, from: "2026-12-13T08:00:00.000Z" });
    expect(Array.from(body!.note)).toHaveLength(280);
    expect(HandoverRules.toSend({ summary: null, from: null, openAsks: 0, heldCarts: 0, note: "" })).toBeNull();
    expect(HandoverRules.openLines(1, 1)).toEqual(["1 request waiting on you", "1 held cart"]);
    expect(HandoverRules.openLines(0, 3)).toEqual(["3 held carts"]);
  });

  it("a shift's range runs from its start to five minutes from now", () => {
    const now = Date.parse("2026-12-13T18:00:00.000Z");
    expect(HandoverRules.from("2026-12-13T09:00:00.000Z", now)).toEqual({ from: "2026-12-13T09:00:00.000Z", to: "2026-12-13T18:05:00.000Z" });
    expect(HandoverRules.from(null, now, "UTC")).toEqual({ from: "2026-12-13T00:00:00.000Z", to: "2026-12-14T00:00:00.000Z" });
  });
});
