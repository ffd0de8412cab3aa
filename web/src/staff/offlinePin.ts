// Offline PIN sign-in: a salted, slow hash of each person's PIN, kept per shop after every online
// sign-in, checked while the backend cannot be reached. The PIN itself is never stored or logged.
// Page thread only; the hash runs in the web view's crypto, off the page's event loop.
import type { PinStatus } from "./pinRules";
import { OFFLINE_FRESH_MS, OFFLINE_MISSES, SHARED_TILL_KEY, type TurnAnswer } from "./sellingRules";
import { localKeyValue, readJson, writeJson, type KeyValue } from "./webStorage";

/**
 * PBKDF2-HMAC-SHA-256 rounds for new hashes; each record keeps its own count so this can be raised.
 * 600,000 rounds measured in WebKitGTK on the development machine: median 0.11 s, p95 0.15 s per
 * check (web/bench/pinHash.webkit.mjs), well inside the half second a sign-in may take.
 */
export const PIN_HASH_ITERATIONS = 600_000;

export type StoredTurn = Omit<TurnAnswer, "token" | "expiresAt" | "turnId">;

export interface OfflinePerson {
  salt: string;
  hash: string;
  iterations: number;
  turn: StoredTurn;
  savedAt: number;
  misses: number;
}

export interface OfflineData {
  people: Record<string, OfflinePerson>;
  status: PinStatus | null;
  /**
   * Per person, how many times the copy was dropped. A copy whose hash was begun before a drop was
   * made from a PIN that no longer holds (changed, locked, refused), so it is never saved after it.
   */
  forgets: Record<string, number>;
}

export type OfflineVerdict = "ok" | "wrong" | "unknown";

const keyOf = (shopId: string) => `${SHARED_TILL_KEY}.offline.${shopId}`;
const hex = (bytes: Uint8Array) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");

export async function hashPin(pin: string, salt: string, iterations: number): Promise<string> {
  const enc = new TextEncoder();
  const key = await crypto.subtle.importKey("raw", enc.encode(pin), "PBKDF2", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits({ name: "PBKDF2", hash: "SHA-256", salt: enc.encode(salt), iterations }, key, 256);
  return hex(new Uint8Array(bits));
}

/** Equal texts, compared without stopping at the first difference. */
function sameText(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

let kv: KeyValue = localKeyValue;
let iterations = PIN_HASH_ITERATIONS;

const record = <T>(v: unknown): Record<string, T> => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, T>) : {});

function read(shopId: string): OfflineData {
  const d = readJson<Partial<OfflineData>>(kv, keyOf(shopId));
  return { people: record(d?.people), status: d?.status ?? null, forgets: record(d?.forgets) };
}

const forgetsOf = (data: OfflineData, userId: string) => Number(data.forgets[userId] ?? 0);

const write = (shopId: string, data: OfflineData) => writeJson(kv, keyOf(shopId), data);

function usable(p: OfflinePerson | undefined, now: number): p is OfflinePerson {
  return (
    !!p && typeof p.salt === "string" && typeof p.hash === "string" && Number.isInteger(p.iterations) && p.iterations > 0 &&
    now - Number(p.savedAt) < OFFLINE_FRESH_MS && Number(p.misses) < OFFLINE_MISSES
  );
}

export const OfflinePins = {
  /** Tests use a map and a small round count; the application keeps the defaults. */
  configure(options: { storage?: KeyValue; iterations?: number }): void {
    if (options.storage) kv = options.storage;
    if (options.iterations) iterations = options.iterations;
  },

  async remember(shopId: string, answer: TurnAnswer, pin: string, now = Date.now()): Promise<void> {
    const salt = new Uint8Array(16);
    crypto.getRandomValues(salt);
    const saltHex = hex(salt);
    const rounds = iterations;
    const userId = answer.userId;
    const before = read(shopId);
    const forgetsBefore = forgetsOf(before, userId);
    const was = before.people[userId];
    const hash = await hashPin(pin, saltHex, rounds);
    const { token: _t, expiresAt: _e, turnId: _i, ...turn } = answer;
    // Read again: the hash took a while, and the copy may have been dropped or missed meanwhile.
    const data = read(shopId);
    if (forgetsOf(data, userId) !== forgetsBefore) return;
    // The sign-in proved the PIN, which clears the misses before it; those made while the hash ran
    // still count, or a slow hash would hand back the tries that five misses took away.
    const latest = data.people[userId];
    let misses = 0;
    if (latest) misses = was && latest.salt === was.salt ? Math.max(0, Number(latest.misses) - Number(was.misses)) : Number(latest.misses);
    data.people[userId] = { salt: saltHex, hash, iterations: rounds, turn, savedAt: now, misses };
    write(shopId, data);
  },

  async check(shopId: string, userId: string, pin: string, now = Date.now()): Promise<OfflineVerdict> {
    const p = read(shopId).people[userId];
    if (!usable(p, now)) return "unknown";
    const ok = sameText(await hashPin(pin, p.salt, p.iterations), p.hash);
    // Read again: the hash took a while. A copy dropped or replaced meanwhile (a new or locked PIN)
    // makes this verdict stale, so the PIN is checked against what is there now.
    const data = read(shopId);
    const latest = data.people[userId];
    if (!latest || latest.salt !== p.salt || latest.hash !== p.hash) return OfflinePins.check(shopId, userId, pin, now);
    latest.misses = ok ? 0 : Number(latest.misses) + 1;
    write(shopId, data);
    return ok ? "ok" : "wrong";
  },

  turnOf(shopId: string, userId: string): StoredTurn | null {
    return read(shopId).people[userId]?.turn ?? null;
  },

  /** Drops the person's copy, and any copy of theirs still being hashed. */
  forget(shopId: string, userId: string): void {
    const data = read(shopId);
    delete data.people[userId];
    data.forgets[userId] = forgetsOf(data, userId) + 1;
    write(shopId, data);
  },

  /** Who can sign in offline now: fresh data with misses to spare. */
  readyIds(shopId: string, now = Date.now()): string[] {
    const { people } = read(shopId);
    return Object.keys(people).filter((id) => usable(people[id], now));
  },

  saveStatus(shopId: string, status: PinStatus): void {
    const data = read(shopId);
    data.status = status;
    write(shopId, data);
  },

  savedStatus: (shopId: string): PinStatus | null => read(shopId).status,
};
