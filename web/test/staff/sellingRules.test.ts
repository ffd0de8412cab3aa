// Golden tables for the selling mode's timings and texts, the till rows, and the offline PIN check with
// an injected clock.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PinPerson } from "../../src/staff/pinRules";
import { SellingRules, type ResumeRecord, type TurnAnswer } from "../../src/staff/sellingRules";
import { YourTillsRules, type TillRow } from "../../src/staff/yourTills";
import { OfflinePins } from "../../src/staff/offlinePin";
import { ShiftClock } from "../../src/staff/shiftClock";
import { ResumeTurn } from "../../src/staff/resumeTurn";
import type { KeyValue } from "../../src/staff/webStorage";
import { accountMenuItems, type AccountMenuFacts } from "../../src/staff/accountMenu";
import { holdNextHash } from "../support/heldHash";

const MIN = 60_000;
const T0 = Date.parse("2026-03-02T10:00:00.000Z");
const person = (over: Partial<PinPerson> = {}): PinPerson => ({
  id: "u1", name: "Chidi Eze", hasPin: true, locked: false, digits: 4, shuffle: false, isOwner: false, allowedUntil: null, ...over,
});
const answer = (over: Partial<TurnAnswer> = {}): TurnAnswer => ({
  token: "tok", turnId: "turn-1", userId: "u1", name: "Chidi Eze", isOwner: false, role: "cashier",
  permissions: [{ resource: "sales", actions_mask: 6, view_own_records: true, read_window_hours: 24 }], expiresAt: "", allowedUntil: null, ...over,
});
function mapStorage(): KeyValue & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return { map, getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v), removeItem: (k) => void map.delete(k) };
}

describe("idle lock and resuming", () => {
  it.each([
    [2, 119_999, false], [2, 120_000, true], [5, 4 * MIN, false], [0, 10 * 24 * 60 * MIN, false],
  ])("idle %i min, %i ms without a touch → %s", (minutes, quiet, idle) => expect(SellingRules.isIdle(T0, T0 + quiet, minutes)).toBe(idle));

  it("with 2 min, no touch for 120 s locks at the next 15 s check", () => {
    const checks = Array.from({ length: 10 }, (_, i) => (i + 1) * 15_000);
    expect(checks.find((t) => SellingRules.isIdle(0, t, 2))).toBe(120_000);
  });

  const saved = (over: Partial<ResumeRecord> = {}): ResumeRecord => ({
    shopId: "s1", turn: answer(), stamp: { id: "turn-1", sellerId: "u1", startedAt: "x" }, lastTouchAt: T0, ...over,
  });
  it.each<[string, ResumeRecord | null, number, number, boolean]>([
    ["4 min after the last touch with 5", saved(), 4 * MIN, 5, true],
    ["6 min after with 5", saved(), 6 * MIN, 5, false],
    ["Never counts as 5", saved(), 4 * MIN, 0, true],
    ["another shop", saved({ shopId: "s2" }), 0, 5, false],
    ["no token (an offline turn)", saved({ turn: answer({ token: "" }) }), 0, 5, false],
    ["turn expired", saved({ turn: answer({ expiresAt: new Date(T0 + MIN).toISOString() }) }), 2 * MIN, 5, false],
    ["unreadable expiry is not passed", saved({ turn: answer({ expiresAt: "soon" }) }), MIN, 5, true],
    ["nothing saved", null, 0, 5, false],
  ])("resume: %s", (_, r, after, minutes, ok) => expect(SellingRules.canResume(r, "s1", T0 + after, minutes)).toBe(ok));

  it("take clears a turn it cannot resume; touches are written at most every 15 s", () => {
    const kv = mapStorage();
    ResumeTurn.configure(kv);
    ResumeTurn.save("s1", answer(), { id: "turn-1", sellerId: "u1", startedAt: "x" }, T0);
    ResumeTurn.touch(T0 + 10_000);
    expect(ResumeTurn.lastTouchAt()).toBe(T0);
    ResumeTurn.touch(T0 + 16_000);
    expect(ResumeTurn.lastTouchAt()).toBe(T0 + 16_000);
    expect(ResumeTurn.take("s1", 5, T0 + 16_000 + 4 * MIN)?.stamp.id).toBe("turn-1");
    expect(ResumeTurn.take("s1", 5, T0 + 16_000 + 6 * MIN)).toBeNull();
    expect(kv.map.size).toBe(0);
  });
});

describe("time window", () => {
  it.each<[string, string | null, { warnIn: number; upIn: number } | null]>([
    ["3 min ahead: warn at once, up in 3 min", new Date(T0 + 3 * MIN).toISOString(), { warnIn: 0, upIn: 3 * MIN }],
    ["an hour ahead", new Date(T0 + 60 * MIN).toISOString(), { warnIn: 55 * MIN, upIn: 60 * MIN }],
    ["passed", new Date(T0 - MIN).toISOString(), { warnIn: 0, upIn: 0 }],
    ["none", null, null],
    ["unreadable", "later", null],
  ])("%s", (_, until, want) => expect(SellingRules.timeLeft(until, T0)).toEqual(want));

  it("on a till only people with a PIN and time left show", () => {
    const people = [
      person({ id: "a" }), person({ id: "b", hasPin: false }),
      person({ id: "c", allowedUntil: new Date(T0 + MIN).toISOString() }), person({ id: "d", allowedUntil: new Date(T0 - MIN).toISOString() }),
    ];
    expect(SellingRules.onTill(people, true, T0).map((p) => p.id)).toEqual(["a", "c"]);
    expect(SellingRules.onTill(people, false, T0)).toHaveLength(4);
  });
});

describe("picker words", () => {
  it.each<[string, Partial<PinPerson>, string[] | null, boolean, string]>([
    ["ready", {}, null, true, ""],
    ["no PIN", { hasPin: false }, null, false, "No PIN"],
    ["locked", { locked: true }, null, false, "Locked: too many attempts"],
    ["offline without usable data", {}, ["other"], false, "Needs internet"],
    ["offline with data", {}, ["u1"], true, ""],
  ])("%s", (_, over, ready, can, note) => {
    expect(SellingRules.canPick(person(over), ready)).toBe(can);
    expect(SellingRules.tileNote(person(over), ready)).toBe(note);
  });

  it("labels, initials and cycling", () => {
    expect([2, 5, 10, 0].map(SellingRules.nextIdle)).toEqual([5, 10, 0, 2]);
    expect(SellingRules.idleLabel(0)).toBe("Auto-lock · never");
    expect(SellingRules.idleLabel(7)).toBe("Auto-lock · 7 min");
    expect(["Chidi Eze", "amara", "Bola  Ade Yemi", ""].map(SellingRules.initials)).toEqual(["CE", "A", "BY", "?"]);
    expect(SellingRules.padTitle(person())).toBe("Hi Chidi");
    expect(SellingRules.padLine(false, null)).toBe("Enter your PIN");
    expect(SellingRules.padLine(true, "x")).toBe("Checking…");
    expect(SellingRules.rights(answer(), true)).toEqual({ sales: 7 });
    expect(SellingRules.rights(answer(), false)).toEqual({ sales: 6 });
  });
});

describe("Your tills lines", () => {
  const till = (over: Partial<TillRow>): TillRow => ({ id: "t", name: "Front till", location: null, allowed: true, until: null, selling: false, ...over });
  const now = new Date(2026, 2, 2, 9, 0);
  it.each<[string, Partial<TillRow>, string]>([
    ["not added", { allowed: false }, "Not added"],
    ["always", {}, "Added · always"],
    ["until 23:30 today", { until: new Date(2026, 2, 2, 23, 30).toISOString() }, "Added · until 23:30"],
    ["until the next day", { until: new Date(2026, 2, 3, 1, 5).toISOString() }, "Added · until 1:05 tomorrow"],
  ])("%s", (_, over, line) => expect(YourTillsRules.line(till(over), now)).toBe(line));

  it("pin row", () => {
    const me = person();
    expect(YourTillsRules.pinRow(null, null, true, null)).toEqual({ line: "Checking…", action: null, label: null });
    expect(YourTillsRules.pinRow(null, null, false, "x")).toEqual({ line: "Couldn't check your PIN", action: "retry", label: "Try again" });
    expect(YourTillsRules.pinRow({ canManage: false, people: [me] }, me, false, null)).toMatchObject({ line: "Set", label: "Change" });
    expect(YourTillsRules.pinRow({ canManage: false, people: [] }, null, false, null)).toMatchObject({ line: "Not set yet", label: "Set PIN" });
    expect(YourTillsRules.name(till({ location: "Main shop" }))).toBe("Front till · Main shop");
  });
});

describe("offline PIN check", () => {
  let kv: ReturnType<typeof mapStorage>;
  beforeEach(() => {
    kv = mapStorage();
    OfflinePins.configure({ storage: kv, iterations: 1000 });
  });
  const DAY = 86_400_000;

  it("stores salt, hash and count but never the PIN or the token", async () => {
    await OfflinePins.remember("s1", answer(), "2580", T0);
    const text = kv.map.get("brenvik.sharedTill.offline.s1")!;
    const p = JSON.parse(text).people.u1;
    expect(p).toMatchObject({ iterations: 1000, misses: 0, savedAt: T0 });
    expect(p.salt).toMatch(/^[0-9a-f]{32}$/);
    expect(p.hash).toMatch(/^[0-9a-f]{64}$/);
    // The random salt and the hash are hex and may hold the PIN's digits by chance: the rest may not.
    const rest = text.replace(p.salt, "").replace(p.hash, "");
    expect(rest).not.toContain("2580");
    expect(rest).not.toContain("tok");
    expect(p.turn).not.toHaveProperty("turnId");
  });

  it("yesterday's data signs in; seven days old is unknown; nobody's data is unknown", async () => {
    await OfflinePins.remember("s1", answer(), "2580", T0);
    expect(await OfflinePins.check("s1", "u1", "2580", T0 + DAY)).toBe("ok");
    expect(await OfflinePins.check("s1", "u1", "2580", T0 + 7 * DAY)).toBe("unknown");
    expect(await OfflinePins.check("s1", "nobody", "2580", T0)).toBe("unknown");
    expect(OfflinePins.readyIds("s1", T0 + 5 * DAY)).toEqual(["u1"]);
    expect(OfflinePins.readyIds("s1", T0 + 6 * DAY)).toEqual([]);
  });

  it("the fifth wrong PIN makes the data unusable until the next online sign-in; a right one resets the count", async () => {
    await OfflinePins.remember("s1", answer(), "2580", T0);
    const verdicts: string[] = [];
    for (const pin of ["1111", "1112", "2580", "1113", "1114", "1115", "1116", "1117", "2580"]) verdicts.push(await OfflinePins.check("s1", "u1", pin, T0));
    expect(verdicts).toEqual(["wrong", "wrong", "ok", "wrong", "wrong", "wrong", "wrong", "wrong", "unknown"]);
    expect(OfflinePins.readyIds("s1", T0)).toEqual([]);
    await OfflinePins.remember("s1", answer(), "2580", T0 + 1);
    expect(await OfflinePins.check("s1", "u1", "2580", T0 + 2)).toBe("ok");
  });

  it("a second salt gives a second hash", async () => {
    await OfflinePins.remember("s1", answer(), "2580", T0);
    const a = JSON.parse(kv.map.get("brenvik.sharedTill.offline.s1")!).people.u1.hash;
    await OfflinePins.remember("s1", answer(), "2580", T0);
    expect(JSON.parse(kv.map.get("brenvik.sharedTill.offline.s1")!).people.u1.hash).not.toBe(a);
  });

  // A hash takes a while, far longer on a loaded machine: whatever happened to the copy meanwhile wins.
  describe("a hash that finishes late", () => {
    afterEach(() => vi.restoreAllMocks());

    const misses = async (n: number) => {
      const verdicts: string[] = [];
      for (let i = 0; i < n; i++) verdicts.push(await OfflinePins.check("s1", "u1", "1111", T0));
      return verdicts;
    };

    it.each([
      ["the PIN changed or locked (the copy forgotten)", async () => OfflinePins.forget("s1", "u1")],
      ["the copy forgotten before it was ever saved", async () => {
        kv.map.clear();
        OfflinePins.forget("s1", "u1");
      }],
      ["five wrong PINs offline", async () => expect(await misses(5)).toEqual(Array(5).fill("wrong"))],
    ])("a copy saved after an online sign-in does not come back after %s", async (_what, meanwhile) => {
      await OfflinePins.remember("s1", answer(), "2580", T0);
      const release = holdNextHash();
      const saving = OfflinePins.remember("s1", answer(), "2580", T0);
      await meanwhile();
      await release();
      await saving;
      expect(OfflinePins.readyIds("s1", T0)).toEqual([]);
      expect(await OfflinePins.check("s1", "u1", "2580", T0)).toBe("unknown");
    });

    it("misses made while the copy is saved still count, those made before the sign-in no more", async () => {
      await OfflinePins.remember("s1", answer(), "2580", T0);
      await misses(2);
      const release = holdNextHash();
      const saving = OfflinePins.remember("s1", answer(), "2580", T0);
      await misses(3);
      await release();
      await saving;
      expect(await misses(2)).toEqual(["wrong", "wrong"]);
      expect(OfflinePins.readyIds("s1", T0)).toEqual([]);
    });

    it.each([
      ["forgotten", () => OfflinePins.forget("s1", "u1"), "unknown", null],
      ["replaced by a new PIN's", () => OfflinePins.remember("s1", answer(), "3690", T0), "wrong", 1],
    ])("a check whose copy was %s meanwhile answers for what is there now", async (_what, meanwhile, verdict, missCount) => {
      await OfflinePins.remember("s1", answer(), "2580", T0);
      const release = holdNextHash();
      const checking = OfflinePins.check("s1", "u1", "2580", T0);
      await meanwhile();
      await release();
      expect(await checking).toBe(verdict);
      expect(JSON.parse(kv.map.get("brenvik.sharedTill.offline.s1")!).people.u1?.misses ?? null).toBe(missCount);
    });
  });
});

describe("shift clock", () => {
  it("keeps the first start for 20 hours", () => {
    ShiftClock.configure(mapStorage());
    ShiftClock.start("s1", "u1", T0);
    ShiftClock.start("s1", "u1", T0 + 60 * MIN);
    expect(ShiftClock.since("s1", "u1", T0 + 19 * 60 * MIN)).toBe(new Date(T0).toISOString());
    expect(ShiftClock.since("s1", "u1", T0 + 20 * 60 * MIN)).toBeNull();
    ShiftClock.start("s1", "u1", T0 + 21 * 60 * MIN);
    expect(ShiftClock.since("s1", "u1", T0 + 21 * 60 * MIN)).toBe(new Date(T0 + 21 * 60 * MIN).toISOString());
    ShiftClock.end("s1", "u1");
    expect(ShiftClock.since("s1", "u1", T0)).toBeNull();
  });
});

describe("account menu", () => {
  const facts: AccountMenuFacts = { isOn: false, isTill: false, isOwner: false, mayManageStaff: false, seller: null };
  it.each<[string, Partial<AccountMenuFacts>, string]>([
    ["a cashier", {}, "Profile, My PIN, Your tills, Lock screen, Switch shop, Help and support, Sign out"],
    ["the owner", { isOwner: true }, "Profile, My PIN, Your tills, Lock screen, Use as shared device, Switch shop, Help and support, Sign out"],
    ["a till, mode off", { isTill: true, isOwner: true }, "Profile, My PIN, Your tills, Lock screen, Switch shop, Help and support, Sign out"],
    ["mode on, a cashier selling", { isOn: true, seller: { isOwner: false } }, "Lock screen, End shift, My PIN, Help and support"],
    ["mode on, the owner selling", { isOn: true, seller: { isOwner: true } }, "Lock screen, End shift, My PIN, Help and support, Turn off shared device"],
    ["mode on, a manager of staff selling", { isOn: true, mayManageStaff: true, seller: { isOwner: false } },
      "Lock screen, End shift, My PIN, Help and support, Turn off shared device"],
    ["a till, the owner selling", { isOn: true, isTill: true, seller: { isOwner: true } }, "Lock screen, End shift, My PIN, Help and support"],
  ])("%s", (_, over, items) => expect(accountMenuItems({ ...facts, ...over }).join(", ")).toBe(items));
});
