// The header's count and the new-request announcement: what already waits when the requests first
// load is counted but not announced; an ask that starts waiting on me afterwards is announced once,
// whether a frame or a later load brings it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readAsk, type Ask } from "../../src/requests/askRules";
import { AsksApi } from "../../src/requests/asksApi";
import { AsksActions, useAsksStore } from "../../src/requests/asksStore";
import { AskWhisper } from "../../src/requests/askWhisper";
import { resetAllStores } from "../../src/state/resets";

const ME = "me";
const ask = (p: Partial<Ask> & { id: string }): Ask =>
  readAsk({
    shopId: "shop", kind: "other", status: "open", from: { id: "chidi", name: "Chidi Eze" }, to: { id: ME, name: "Bola Adeyemi" },
    payload: {}, messages: [], createdAt: "2026-01-01T10:00:00Z", updatedAt: "2026-01-01T10:00:00Z", ...p,
  })!;

describe("which asks are announced", () => {
  const a = ask({ id: "a" });
  const mine = ask({ id: "m", from: { id: ME, name: "Bola" }, to: { id: "chidi", name: "Chidi" } });
  const done = ask({ id: "d", status: "done" });
  it.each([
    ["before the first load: none", [a], [], false, []],
    ["waiting on me, not yet announced", [a], [], true, ["a"]],
    ["already announced", [a], ["a"], true, []],
    ["sent by me, or finished", [mine, done], [], true, []],
    ["the same ask twice in one batch: once", [a, a], [], true, ["a"]],
  ] as const)("%s", (_, asks, whispered, ready, want) => {
    expect(AskWhisper.fresh(asks, ME, whispered, ready).map((x) => x.id)).toEqual(want);
  });

  it("reads who asked and what", () => {
    expect(AskWhisper.line(ask({ id: "s", kind: "sale_change" }))).toBe("New request from Chidi: Change a sale");
    expect(AskWhisper.line(ask({ id: "r", kind: "restock", itemName: "Rice 5kg" }))).toBe("New request from Chidi: Low stock · Rice 5kg");
  });
});

describe("the store announces and counts", () => {
  const said: string[] = [];
  const box = vi.spyOn(AsksApi, "box");
  beforeEach(() => {
    resetAllStores();
    said.length = 0;
    AsksActions.configure({ announce: (x) => said.push(x.id) });
    useAsksStore.setState({ shopId: "shop", personId: ME });
  });
  afterEach(() => box.mockReset());
  const s = () => useAsksStore.getState();

  it("what waits at the first load is counted silently; a new one by frame is announced once and counted", async () => {
    box.mockResolvedValue({ asks: [ask({ id: "a" }), ask({ id: "b" })], waitingOnMe: 2 });
    await AsksActions.load("for_you");
    expect([s().waitingOnMe, said]).toEqual([2, []]);

    AsksActions.frame(ask({ id: "c", kind: "sale_change" }));
    AsksActions.frame(ask({ id: "c", kind: "sale_change", updatedAt: "2026-01-01T10:05:00Z", openedAt: "2026-01-01T10:05:00Z" }));
    expect([s().waitingOnMe, said]).toEqual([3, ["c"]]);

    // Approved elsewhere: the count drops, nothing is announced.
    AsksActions.frame(ask({ id: "c", status: "done", updatedAt: "2026-01-01T10:06:00Z" }));
    expect([s().waitingOnMe, said]).toEqual([2, ["c"]]);
  });

  it("a later load brings a new one: announced; the ones from before stay quiet", async () => {
    box.mockResolvedValueOnce({ asks: [ask({ id: "a" })], waitingOnMe: 1 });
    await AsksActions.load("for_you");
    box.mockResolvedValueOnce({ asks: [ask({ id: "n" }), ask({ id: "a" })], waitingOnMe: 2 });
    await AsksActions.load("for_you");
    expect([s().waitingOnMe, said]).toEqual([2, ["n"]]);
  });

  it("a frame before the first load is counted but not announced; a change of person starts again", async () => {
    AsksActions.apply(ask({ id: "early" }));
    expect([s().waitingOnMe, said]).toEqual([1, []]);
    box.mockResolvedValue({ asks: [], waitingOnMe: 0 });
    AsksActions.setContext("shop", "someone-else");
    await vi.waitFor(() => expect(s().whisperReady).toBe(true));
    AsksActions.apply(ask({ id: "x", to: { id: "someone-else", name: "Ada" } }));
    expect(said).toEqual(["x"]);
  });
});
