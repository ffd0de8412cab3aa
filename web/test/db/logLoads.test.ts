import { describe, expect, it } from "vitest";
import { createStore } from "zustand/vanilla";
import { createLogLoads, type LogState } from "../../src/db/repo/logLoads";

type S = LogState & { rows: Record<string, unknown>; selected: string | null; details: Record<string, unknown>; dLoading: boolean; dRefreshing: boolean };

function setup() {
  let clock = 1_000_000;
  const store = createStore<S>(() => ({ queryMap: {}, rows: {}, selected: null, details: {}, dLoading: false, dRefreshing: false }));
  const loads = createLogLoads<S>({ store, rowsKey: "rows", selectedKey: "selected", detail: { map: "details", loading: "dLoading", refreshing: "dRefreshing" }, now: () => clock });
  const page = (from: number, n: number, more: boolean) => ({ data: Array.from({ length: n }, (_, i) => ({ id: `r${from + i}`, v: 1 })), has_more: more });
  return { store, loads, page, tick: (ms: number) => (clock += ms) };
}

describe("log list loader", () => {
  it("admits a first load once, pages on with load more, and shares rows that did not change", () => {
    const { store, loads, page } = setup();
    const t = loads.start("k", "first", 20)!;
    expect(t).toMatchObject({ page: 1, pages: 1 });
    expect(loads.start("k", "first", 20)).toBeNull(); // already fetching
    loads.apply("k", t, page(0, 20, true));
    expect(loads.start("k", "first", 20)).toBeNull(); // loaded
    const r0 = store.getState().rows.r0;
    const m = loads.start("k", "more", 20)!;
    expect(m.page).toBe(2);
    loads.apply("k", m, page(20, 5, false));
    const e = store.getState().queryMap.k!;
    expect([e.ids.length, e.page, e.hasMore]).toEqual([25, 2, false]);
    expect(loads.start("k", "more", 20)).toBeNull(); // nothing more
    const again = loads.start("k", "refresh", 20)!;
    loads.apply("k", again, page(0, 25, false));
    expect(store.getState().rows.r0).toBe(r0);
  });

  it.each([
    [7, 20, 5],
    [2, 20, 2],
    [1, 200, 1],
    [3, 30, 3],
  ])("a refresh while showing page %i of %i rows fetches %i pages in one request", (shown, size, pages) => {
    const { store, loads } = setup();
    store.setState({ queryMap: { k: { ids: [], page: shown, hasMore: true, isFetching: false, isRefreshing: false, lastFetched: 0, errorEncountered: false, generation: 1 } } });
    expect(loads.start("k", "refresh", size)).toMatchObject({ page: 1, pages });
  });

  it("drops a load-more answer that arrives after a refresh started", () => {
    const { store, loads, page } = setup();
    loads.apply("k", loads.start("k", "first", 20)!, page(0, 20, true));
    const more = loads.start("k", "more", 20)!;
    const refresh = loads.start("k", "refresh", 20)!;
    expect(loads.start("k", "more", 20)).toBeNull(); // not while refreshing
    loads.apply("k", refresh, page(100, 20, true));
    loads.apply("k", more, page(20, 20, true));
    expect(store.getState().queryMap.k!.ids[0]).toBe("r100");
    expect(store.getState().queryMap.k!.ids).toHaveLength(20);
  });

  it("a refresh of filters just left, answering late, keeps the new filters' page", () => {
    const { store, loads, page, tick } = setup();
    loads.apply("old", loads.start("old", "first", 20)!, page(0, 3, false));
    tick(1000);
    const stale = loads.start("old", "refresh", 20)!;
    loads.apply("new", loads.start("new", "first", 20)!, page(10, 1, false));
    loads.apply("old", stale, page(0, 3, false));
    expect(store.getState().queryMap.new?.ids).toEqual(["r10"]);
    expect(store.getState().rows.r10).toBeDefined();
    tick(600_001);
    loads.clean();
    expect(Object.keys(store.getState().queryMap)).toEqual(["new"]);
  });

  it("a failed load lets the next first load through; old keys and unused rows are dropped", () => {
    const { store, loads, page, tick } = setup();
    const t = loads.start("a", "first", 20)!;
    loads.fail("a");
    expect(store.getState().queryMap.a!.errorEncountered).toBe(true);
    loads.apply("a", loads.start("a", "first", 20)!, page(0, 2, false));
    store.setState({ selected: "r0" });
    expect(t.generation).toBe(1);
    tick(600_001);
    loads.apply("b", loads.start("b", "first", 20)!, page(50, 1, false));
    expect(Object.keys(store.getState().queryMap)).toEqual(["b"]);
    expect(Object.keys(store.getState().rows).sort()).toEqual(["r0", "r50"]);
  });

  it("loads a detail once unless refreshed; a null answer counts as a failure", () => {
    const { store, loads } = setup();
    expect(loads.detailStart("r1")).toBe(true);
    expect(store.getState().dLoading).toBe(true);
    loads.detailApply("r1", null);
    expect(store.getState()).toMatchObject({ dLoading: false, details: {} });
    loads.detailStart("r1");
    loads.detailApply("r1", { id: "r1" });
    expect(loads.detailStart("r1")).toBe(false);
    expect(loads.detailStart("r1", true)).toBe(true);
    expect(store.getState().dRefreshing).toBe(true);
  });
});
