import { setBridgeForTests } from "../../src/native/bridge";
import { configureHostSqlite } from "../../src/db/host";
import { SQLite } from "../../src/db/registry";
import { LocalDbBoot } from "../../src/db/boot";
import { useAuthStore } from "../../src/state/auth";
import { createNativeDouble, type NativeDouble } from "./nativeDouble";

class MemoryStorage {
  private items = new Map<string, string>();
  getItem(k: string) {
    return this.items.has(k) ? this.items.get(k)! : null;
  }
  setItem(k: string, v: string) {
    this.items.set(k, String(v));
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
  clear() {
    this.items.clear();
  }
}

/** A fresh page: new local storage, empty registry, the host database registered over the double. */
export function freshPage(double: NativeDouble, keepStorage = false): void {
  if (!keepStorage || !(globalThis as { localStorage?: unknown }).localStorage) {
    (globalThis as { localStorage?: unknown }).localStorage = new MemoryStorage();
  }
  setBridgeForTests(double.bridge);
  SQLite.resetForTests();
  LocalDbBoot.resetForTests();
  useAuthStore.setState({ syncLoaded: false, splashMessage: null });
  configureHostSqlite();
}

export async function bootedDouble(path?: string): Promise<NativeDouble> {
  const double = createNativeDouble(path);
  freshPage(double);
  await LocalDbBoot.ensure();
  return double;
}
