import type { HostDb } from "./host";
import type { LocalStore } from "../sync/localStore";

let factory: (() => Promise<HostDb>) | null = null;
let store: LocalStore | null = null;

/** Where repositories find the database and the one write path. */
export const SQLite = {
  configure(f: () => Promise<HostDb>): void {
    factory = f;
  },
  get configured(): boolean {
    return factory !== null;
  },
  getDb(): Promise<HostDb> {
    if (!factory) return Promise.reject(new Error("[SQLite] Call SQLite.configure() at app startup before making queries."));
    return factory();
  },
  setLocalStore(s: LocalStore): void {
    store = s;
  },
  getLocalStore(): LocalStore {
    if (!store) throw new Error("[SQLite] Call SQLite.setLocalStore(store) at app startup before making writes.");
    return store;
  },
  /** Back to the state of a fresh page; tests only. */
  resetForTests(): void {
    factory = null;
    store = null;
  },
};
