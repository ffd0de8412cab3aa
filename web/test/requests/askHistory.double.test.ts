// Past requests against the backend double on a clock of the test's own: each period's days are the
// shop's (UTC+1), so the entries that ended either side of each boundary tell a UTC slip at once.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { AskHistoryActions, AskHistoryPulls, useAskHistoryStore, type AskHistoryFilters } from "../../src/requests/askHistory";
import { resetAllStores } from "../../src/state/resets";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let clock = Date.parse("2026-01-01T12:00:00Z");
let SHOP: string, OWNER: string, MANAGER: string, CASHIER: string, ITEM: string;
const tokens: Record<string, string> = {};
let token = "";
/** The note of each entry, by its letter. */
const ids: Record<string, string> = {};

// 23:30 UTC on 3 April is 00:30 on 4 April in the shop: "today" is the 4th.
const NOW = Date.parse("2026-04-03T23:30:00Z");

async function as(user: string, method: string, path: string, body?: unknown): Promise<any> {
  const res = await fetch(`${dev.url}/v1/shops/${SHOP}/asks${path}`, {
    method, headers: { Authorization: `Bearer ${tokens[user]}`, "Content-Type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json)}`);
  return json;
}

/** One request sent and finished at `iso` (UTC) between two people. */
async function finished(letter: string, iso: string, from: string, to: string, end: "done" | "decline" | "close", kind = "other"): Promise<void> {
  clock = Date.parse(iso);
  for (const u of [OWNER, MANAGER, CASHIER]) tokens[u] = (await control(dev, "POST", "/dev-sign-in", { user_id: u })).access_token;
  const body = kind === "item_hold" ? { kind, to, itemId: ITEM, note: `Entry ${letter}` } : { kind, to, note: `Entry ${letter}` };
  const id = (await as(from, "POST", "", body)).ask.id as string;
  await as(end === "close" ? from : to, "POST", `/${id}/${end}`, end === "decline" ? { reason: "Not now" } : {});
  ids[letter] = id;
}

const h = () => useAskHistoryStore.getState();
const letters = () => h().asks.map((a) => Object.keys(ids).find((l) => ids[l] === a.id) ?? a.id).join("");

async function historyOf(user: string): Promise<void> {
  token = tokens[user]!;
  resetAllStores();
  AskHistoryActions.setContext(SHOP, user);
  await AskHistoryPulls.load();
}

beforeAll(async () => {
  dev = await startBackend({ now: () => new Date(clock) });
  [SHOP, OWNER, MANAGER, CASHIER, ITEM] = (await Promise.all(["shop:main", "user:owner", "user:manager", "user:cashier", "item:1"].map(seedId))) as [string, string, string, string, string];
  await control(dev, "POST", "/reset");
  // Each pair straddles a boundary of the shop's days: the second of each ends one minute earlier.
  await finished("h", "2026-03-05T22:59:00Z", CASHIER, MANAGER, "done"); //   5 Mar 23:59: before the 30 days
  await finished("g", "2026-03-05T23:00:00Z", CASHIER, MANAGER, "done"); //   6 Mar 00:00: the 30 days' first
  await finished("f", "2026-03-28T22:59:00Z", CASHIER, OWNER, "done"); //   28 Mar 23:59: before the 7 days
  await finished("e", "2026-03-28T23:00:00Z", CASHIER, MANAGER, "decline"); // 29 Mar 00:00: the 7 days' first
  await finished("d", "2026-03-31T22:59:00Z", CASHIER, MANAGER, "done", "item_hold"); // 31 Mar 23:59: last month
  await finished("c", "2026-03-31T23:00:00Z", MANAGER, OWNER, "close"); //  1 Apr 00:00: this month's first
  await finished("b", "2026-04-03T22:50:00Z", CASHIER, MANAGER, "decline"); // 3 Apr 23:50: yesterday
  await finished("a", "2026-04-03T23:10:00Z", CASHIER, MANAGER, "done"); //  4 Apr 00:10: today, though UTC says the 3rd
  clock = NOW;
  for (const u of [OWNER, MANAGER, CASHIER]) tokens[u] = (await control(dev, "POST", "/dev-sign-in", { user_id: u })).access_token;
  // A cut connection reads in the web view's words ("Load failed"), not Node's.
  const viewFetch: typeof fetch = (input, init) =>
    fetch(input, init).catch((e: unknown) => {
      throw init?.signal?.aborted ? e : new TypeError("Load failed");
    });
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token, fetch: viewFetch });
  AskHistoryActions.configure({ now: () => NOW });
});
afterAll(async () => {
  await dev?.close();
});

describe("past requests by period, kind, outcome and person", () => {
  type Case = [string, Partial<Omit<AskHistoryFilters, "custom">> & { range?: [string, string | null] }, string];
  it.each<Case>([
    ["all time, newest first", {}, "abcdefgh"],
    ["today is the shop's day", { period: "today" }, "a"],
    ["7 days start six days back at the shop's midnight", { period: "7d" }, "abcde"],
    ["this month starts on the 1st at the shop's midnight", { period: "month" }, "abc"],
    ["30 days", { period: "30d" }, "abcdefg"],
    ["a range typed backwards is ordered and ends after its last day", { range: ["2026-03-31", "2026-03-29"] }, "de"],
    ["a range without an end is its first day", { range: ["2026-03-05", null] }, "h"],
    ["a kind", { kind: "item_hold" }, "d"],
    ["an outcome", { outcome: "declined" }, "be"],
    ["closed, this month", { outcome: "closed", period: "month" }, "c"],
    ["a person: what they sent and what they were sent", { person: "owner" }, "cf"],
  ])("%s", async (_, f, want) => {
    await historyOf(OWNER);
    await AskHistoryActions.scope("shop");
    const { range, person, ...rest } = f;
    if (range) await AskHistoryActions.custom(range[0], range[1]);
    await AskHistoryActions.filter({ ...rest, ...(person ? { person: OWNER } : {}) });
    expect(h().error).toBeNull();
    expect(letters()).toBe(want);
  });

  it("each person's own by default; the whole shop only for those the server lets see it", async () => {
    await historyOf(OWNER);
    expect({ canSeeShop: h().canSeeShop, letters: letters() }).toEqual({ canSeeShop: true, letters: "cf" });
    expect(h().people.map((p) => p.name)).toEqual(["Amara Okafor", "Bola Adeyemi", "Chidi Eze"]);
    await historyOf(CASHIER);
    expect({ canSeeShop: h().canSeeShop, letters: letters() }).toEqual({ canSeeShop: false, letters: "abdefgh" });
  });

  it("the choices' own rules: a scope clears the person, clearing keeps the scope, another period drops the dates", async () => {
    await historyOf(OWNER);
    await AskHistoryActions.scope("shop");
    await AskHistoryActions.filter({ person: CASHIER, outcome: "done" });
    expect(letters()).toBe("adfgh");
    await AskHistoryActions.scope("mine");
    expect(h().filters.person).toBeNull();
    await AskHistoryActions.scope("shop");
    await AskHistoryActions.custom("2026-03-29", "2026-03-31");
    await AskHistoryActions.filter({ period: "7d" });
    expect(h().filters).toMatchObject({ period: "7d", custom: null });
    await AskHistoryActions.custom("2026-03-29", null);
    await AskHistoryActions.removeCustom();
    expect(h().filters).toMatchObject({ period: "all", custom: null });
    await AskHistoryActions.clear();
    expect(h().filters).toEqual({ scope: "shop", person: null, kind: null, outcome: null, period: "all", custom: null });
    expect(letters()).toBe("abcdefgh");
    // The menu's custom period starts as today alone.
    await AskHistoryActions.filter({ period: "custom" });
    expect(h().filters.custom).toEqual({ from: "2026-04-04", to: null });
    expect(letters()).toBe("a");
    // Another person starts from the defaults.
    token = tokens[MANAGER]!;
    AskHistoryActions.setContext(SHOP, MANAGER);
    expect(h().filters.scope).toBe("mine");
    expect(h().asks).toEqual([]);
  });

  it("an answer to an older choice never replaces a newer one's", async () => {
    await historyOf(OWNER);
    await AskHistoryActions.scope("shop");
    await control(dev, "POST", "/faults", { route: "rest", kind: "delay", delay_ms: 400, times: 1 });
    const slow = AskHistoryActions.filter({ outcome: "declined" });
    await new Promise((r) => setTimeout(r, 50));
    await AskHistoryActions.filter({ kind: "item_hold", outcome: null });
    await slow;
    expect(letters()).toBe("d");
  });

  it("without a connection it says so; a server failure reads as the load's", async () => {
    await historyOf(CASHIER);
    await control(dev, "POST", "/faults", { route: "rest", kind: "drop", times: 1 });
    await AskHistoryPulls.load();
    // The last list does not stay on under filters it was not read for.
    expect({ error: h().error, letters: letters() }).toEqual({ error: "Past requests need an internet connection.", letters: "" });
    await control(dev, "POST", "/faults", { route: "rest", kind: "fail", status: 500, times: 1 });
    await AskHistoryPulls.load();
    expect(h().error).toBe("Couldn't load past requests.");
    await AskHistoryPulls.load();
    expect({ error: h().error, letters: letters() }).toEqual({ error: null, letters: "abdefgh" });
  });
});
