// When each person's shift on this device began, per shop, in local storage. Page thread only.
import { SHARED_TILL_KEY, SHIFT_MEMORY_MS } from "./sellingRules";
import { localKeyValue, readJson, writeJson, type KeyValue } from "./webStorage";

const keyOf = (shopId: string) => `${SHARED_TILL_KEY}.shifts.${shopId}`;
let kv: KeyValue = localKeyValue;

function starts(shopId: string): Record<string, string> {
  const m = readJson<Record<string, unknown>>(kv, keyOf(shopId));
  const out: Record<string, string> = {};
  if (m && typeof m === "object") for (const [k, v] of Object.entries(m)) if (typeof v === "string") out[k] = v;
  return out;
}

function young(iso: string | undefined, now: number): boolean {
  if (!iso) return false;
  const t = Date.parse(iso);
  return !Number.isNaN(t) && now - t < SHIFT_MEMORY_MS;
}

export const ShiftClock = {
  configure(storage: KeyValue): void {
    kv = storage;
  },
  start(shopId: string, userId: string, now = Date.now()): void {
    const m = starts(shopId);
    if (young(m[userId], now)) return;
    m[userId] = new Date(now).toISOString();
    writeJson(kv, keyOf(shopId), m);
  },
  since(shopId: string, userId: string, now = Date.now()): string | null {
    const at = starts(shopId)[userId];
    return young(at, now) ? at! : null;
  },
  end(shopId: string, userId: string): void {
    const m = starts(shopId);
    if (!(userId in m)) return;
    delete m[userId];
    writeJson(kv, keyOf(shopId), m);
  },
};
