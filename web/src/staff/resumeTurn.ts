// The selling turn kept in the window's session storage, so that reloading the page inside the idle
// time keeps the seller signed in. Page thread only.
import { SELLING_RESUME_KEY, SELLING_RESUME_TOUCH_MS, SellingRules, type ResumeRecord, type TurnAnswer, type TurnStamp } from "./sellingRules";
import { readJson, sessionKeyValue, writeJson, type KeyValue } from "./webStorage";

let kv: KeyValue = sessionKeyValue;
let lastWrite = 0;

export const ResumeTurn = {
  configure(storage: KeyValue): void {
    kv = storage;
    lastWrite = 0;
  },
  save(shopId: string, turn: TurnAnswer, stamp: TurnStamp, now = Date.now()): void {
    writeJson(kv, SELLING_RESUME_KEY, { shopId, turn, stamp, lastTouchAt: now } satisfies ResumeRecord);
    lastWrite = now;
  },
  /** Records use; the stored time is written at most once per SELLING_RESUME_TOUCH_MS. */
  touch(now = Date.now()): void {
    if (now - lastWrite < SELLING_RESUME_TOUCH_MS) return;
    const r = readJson<ResumeRecord>(kv, SELLING_RESUME_KEY);
    if (!r) return;
    writeJson(kv, SELLING_RESUME_KEY, { ...r, lastTouchAt: now });
    lastWrite = now;
  },
  /** The saved turn when it can still be resumed; otherwise it is cleared. */
  take(shopId: string, idleMinutes: number, now = Date.now()): ResumeRecord | null {
    const r = readJson<ResumeRecord>(kv, SELLING_RESUME_KEY);
    if (r && SellingRules.canResume(r, shopId, now, idleMinutes)) return r;
    ResumeTurn.clear();
    return null;
  },
  lastTouchAt(): number | null {
    return readJson<ResumeRecord>(kv, SELLING_RESUME_KEY)?.lastTouchAt ?? null;
  },
  clear(): void {
    kv.removeItem(SELLING_RESUME_KEY);
    lastWrite = 0;
  },
};
