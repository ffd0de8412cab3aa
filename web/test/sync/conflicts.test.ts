import { beforeEach, describe, expect, it, vi } from "vitest";
import type { SyncConflict } from "../../src/sync/syncStatus";

const engine = vi.hoisted(() => ({
  activeShopId: "shop-a" as string | null,
  listConflicts: vi.fn<(shopId: string) => Promise<SyncConflict[]>>(),
  resolveConflict: vi.fn<(shopId: string, id: number, keepMine: boolean) => Promise<void>>(),
}));
vi.mock("../../src/sync/desktopSync", () => ({ DesktopSync: { activeShopId: () => engine.activeShopId } }));
vi.mock("../../src/sync/nativeSyncBridge", () => ({
  NativeSyncBridge: { listConflicts: engine.listConflicts, resolveConflict: engine.resolveConflict },
}));

import { conflictEntry, type ConflictEntry } from "../../src/sync/conflictEntries";
import { SyncConflictActions, useSyncConflictsStore } from "../../src/sync/conflictsStore";
import { useToastStore } from "../../src/ui/toast";

const conflict = (over: Partial<SyncConflict>): SyncConflict => ({
  id: 1,
  table: "item_brands",
  operation: "upsert",
  rowId: "0b7f9c2e-41aa-4c3e-9d1e-5f0a2b3c4d5e",
  mine: {},
  base: null,
  server: null,
  fields: [],
  updatedAt: "2026-12-01T10:00:00.000Z",
  ...over,
});

describe("conflict entries", () => {
  it.each<[string, Partial<SyncConflict>, Omit<ConflictEntry, "id">]>([
    ["one named field, no server row", { table: "customers", fields: ["phone"], mine: { id: "c1", name: "Ada", phone: "0803" } },
      { recordLabel: "Ada", tableLabel: "Customers", lines: [{ label: "Phone", mine: "0803", server: "Unknown" }] }],
    ["a delete", { operation: "delete", table: "item_brands", fields: ["name"], mine: { id: "b1" }, server: { id: "b1", title: "Acme" } },
      { recordLabel: "Acme", tableLabel: "Item brands", lines: [{ label: "Record", mine: "Deleted", server: "Still exists" }] }],
    ["no name, title or label anywhere", { table: "stock_ledger", fields: ["quantity"], mine: { quantity: 4, name: "" }, server: { quantity: 3, label: null } },
      { recordLabel: "#0b7f9c2e", tableLabel: "Stock ledger", lines: [{ label: "Quantity", mine: "4", server: "3" }] }],
    ["server's name wins over mine; title before label", { table: "shop_id", fields: ["x"], mine: { name: "Mine" }, server: { label: "L", title: "T" } },
      { recordLabel: "T", tableLabel: "Shop", lines: [{ label: "X", mine: "—", server: "—" }] }],
    ["no fields named: the changed columns less bookkeeping",
      { table: "inventory",
        mine: { id: "i1", shop_id: "s", sync_seq: 9, updated_at: "u", created_at: "c", name: "Tea", price: 5, active: true, tags: ["a"], note: null, category_id: "k2", size: "5" },
        server: { id: "i2", shop_id: "t", sync_seq: 8, updated_at: "v", created_at: "d", name: "Tea", price: 6, active: false, tags: ["a"], category_id: "k1", size: 5 } },
      { recordLabel: "Tea", tableLabel: "Inventory", lines: [
        { label: "Price", mine: "5", server: "6" },
        { label: "Active", mine: "Yes", server: "No" },
        { label: "Category", mine: "k2", server: "k1" },
        { label: "Size", mine: "5", server: "5" },
      ] }],
    ["no fields named and no server row: every set column", { mine: { id: "b1", name: "Acme", meta: { a: 1 }, gone: null } },
      { recordLabel: "Acme", tableLabel: "Item brands", lines: [
        { label: "Name", mine: "Acme", server: "Unknown" },
        { label: "Meta", mine: '{"a":1}', server: "Unknown" },
      ] }],
  ])("%s", (_, over, expected) => {
    expect(conflictEntry(conflict({ id: 7, ...over }))).toEqual({ id: 7, ...expected });
  });
});

const deferred = <T>() => {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
};

describe("conflicts state", () => {
  const a = conflict({ id: 1 });
  const b = conflict({ id: 2 });

  beforeEach(() => {
    engine.activeShopId = "shop-a";
    engine.listConflicts.mockReset().mockResolvedValue([a, b]);
    engine.resolveConflict.mockReset().mockResolvedValue(undefined);
    useSyncConflictsStore.setState({ open: false, loading: false, conflicts: [], resolvingId: null });
    useToastStore.setState({ toasts: [] });
  });

  it("opens, loads the active shop's list, and closes once the last one is resolved", async () => {
    SyncConflictActions.open();
    expect(useSyncConflictsStore.getState()).toMatchObject({ open: true, loading: true });
    await vi.waitFor(() => expect(useSyncConflictsStore.getState().loading).toBe(false));
    expect(engine.listConflicts).toHaveBeenCalledWith("shop-a");
    expect(useSyncConflictsStore.getState().conflicts).toEqual([a, b]);

    await SyncConflictActions.resolve(1, true);
    expect(engine.resolveConflict).toHaveBeenLastCalledWith("shop-a", 1, true);
    expect(useSyncConflictsStore.getState()).toMatchObject({ open: true, conflicts: [b], resolvingId: null });

    await SyncConflictActions.resolve(2, false);
    expect(engine.resolveConflict).toHaveBeenLastCalledWith("shop-a", 2, false);
    expect(useSyncConflictsStore.getState()).toMatchObject({ open: false, conflicts: [], resolvingId: null });
  });

  it("ignores a second resolution while one runs", async () => {
    useSyncConflictsStore.setState({ open: true, conflicts: [a, b] });
    const first = deferred<void>();
    engine.resolveConflict.mockReturnValueOnce(first.promise);
    const running = SyncConflictActions.resolve(1, true);
    expect(useSyncConflictsStore.getState().resolvingId).toBe(1);
    await SyncConflictActions.resolve(2, false);
    expect(engine.resolveConflict).toHaveBeenCalledTimes(1);
    first.resolve();
    await running;
    expect(useSyncConflictsStore.getState()).toMatchObject({ conflicts: [b], resolvingId: null });
  });

  it("keeps a conflict the engine failed to resolve and says so", async () => {
    useSyncConflictsStore.setState({ open: true, conflicts: [a] });
    engine.resolveConflict.mockRejectedValueOnce(new Error("shop is not syncing"));
    await SyncConflictActions.resolve(1, false);
    expect(useSyncConflictsStore.getState()).toMatchObject({ open: true, conflicts: [a], resolvingId: null });
    expect(useToastStore.getState().toasts.map((t) => t.text)).toEqual(["Couldn't resolve that change. Try again."]);
  });

  it("an empty list closes the panel; a failed load only stops loading", async () => {
    engine.listConflicts.mockResolvedValueOnce([]);
    SyncConflictActions.open();
    await vi.waitFor(() => expect(useSyncConflictsStore.getState()).toMatchObject({ open: false, loading: false }));

    useSyncConflictsStore.setState({ open: true, conflicts: [a] });
    engine.listConflicts.mockRejectedValueOnce(new Error("engine gone"));
    await SyncConflictActions.load();
    expect(useSyncConflictsStore.getState()).toMatchObject({ open: true, loading: false, conflicts: [a] });
  });

  it("a slower earlier load does not replace a later answer", async () => {
    const slow = deferred<SyncConflict[]>();
    engine.listConflicts.mockReturnValueOnce(slow.promise).mockResolvedValueOnce([b]);
    const first = SyncConflictActions.load();
    await SyncConflictActions.load();
    expect(useSyncConflictsStore.getState()).toMatchObject({ conflicts: [b], loading: false });
    slow.resolve([a, b]);
    await first;
    expect(useSyncConflictsStore.getState()).toMatchObject({ conflicts: [b], loading: false });
  });

  it("does nothing without an active shop", async () => {
    engine.activeShopId = null;
    useSyncConflictsStore.setState({ open: true, conflicts: [a] });
    await SyncConflictActions.load();
    await SyncConflictActions.resolve(1, true);
    expect(engine.listConflicts).not.toHaveBeenCalled();
    expect(engine.resolveConflict).not.toHaveBeenCalled();
    expect(useSyncConflictsStore.getState()).toMatchObject({ loading: false, conflicts: [a], resolvingId: null });
  });
});
