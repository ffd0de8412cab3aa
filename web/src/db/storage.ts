function local(): globalThis.Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** Promise wrapper over the web view's local storage; without one, reads give null and writes do nothing. */
export const Storage = {
  getItem(key: string): Promise<string | null> {
    return Promise.resolve(local()?.getItem(key) ?? null);
  },
  setItem(key: string, value: string): Promise<void> {
    local()?.setItem(key, value);
    return Promise.resolve();
  },
  removeItem(key: string): Promise<void> {
    local()?.removeItem(key);
    return Promise.resolve();
  },
};
