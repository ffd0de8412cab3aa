// The window's storages as small synchronous key-value stores. A storage that is missing or throws
// reads as empty and drops writes: what the selling mode keeps there is only ever a convenience.

export interface KeyValue {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function guarded(get: () => KeyValue | null | undefined): KeyValue {
  return {
    getItem(key) {
      try {
        return get()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      try {
        get()?.setItem(key, value);
      } catch {
        /* not kept */
      }
    },
    removeItem(key) {
      try {
        get()?.removeItem(key);
      } catch {
        /* not kept */
      }
    },
  };
}

export const localKeyValue: KeyValue = guarded(() => (globalThis as { localStorage?: KeyValue }).localStorage);
export const sessionKeyValue: KeyValue = guarded(() => (globalThis as { sessionStorage?: KeyValue }).sessionStorage);

export function readJson<T>(kv: KeyValue, key: string): T | null {
  const text = kv.getItem(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

export const writeJson = (kv: KeyValue, key: string, value: unknown): void => kv.setItem(key, JSON.stringify(value));
