import type { HostDb } from "./host";
import type { LocalStore } from "../sync/localStore";

let factory: (() => Promise<HostDb>) | null = null;
let known: HostDb | null = null;
let store: LocalStore | null = null;

/** Where repositories find the database and the one write path. */
export const SQLite = {
  /** `db`: the database itself when it is there from the start (the desktop's). */
  configure(f: () => Promise<HostDb>, db: HostDb | null = null): void {
    factory = f;
    known = db;
  },
  /**
   * The database when it is there from the start, else null (then `getDb`). A read that must leave
   * within the event that asks for it (a key typed into a search) takes it from here: awaiting
   * `getDb` would send the read only after the page has drawn the key.
   */
  at(): HostDb | null {
    return known;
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
    known = null;
    store = null;
  },
};
