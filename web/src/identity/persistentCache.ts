// Values kept in local storage with an expiry; an expired or unreadable entry is removed on read.
import { Storage } from "../db/storage";
import { log } from "../log";

export const DAY_MS = 86_400_000;

export const PersistentCache = {
  async get<T>(key: string, now = Date.now()): Promise<T | null> {
    const text = await Storage.getItem(key);
    if (text === null) return null;
    try {
      const v = JSON.parse(text) as { data?: T; expiresAt?: unknown };
      if (typeof v?.expiresAt === "number" && now < v.expiresAt && "data" in v) return v.data as T;
    } catch {
      // unreadable: dropped below
    }
    await Storage.removeItem(key);
    return null;
  },
  async set(key: string, value: unknown, lifetimeMs = DAY_MS, now = Date.now()): Promise<void> {
    try {
      await Storage.setItem(key, JSON.stringify({ data: value, expiresAt: now + lifetimeMs }));
    } catch (e) {
      log.warn("PersistentCache.set failed", key, e);
    }
  },
  delete: (key: string): Promise<void> => Storage.removeItem(key),
};
