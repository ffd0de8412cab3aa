// The price checker kiosk: entering and leaving the mode for a member whose role is a price checker,
// and the screen's state while it runs (look-ups, how long an answer stays, one at a time). Page
// thread only; the answer's timer belongs to this module and a later scan replaces it.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { localKeyValue, readJson, writeJson, type KeyValue } from "../staff/webStorage";
import { PriceCheckRemoteRepo } from "./priceCheckerRepo";
import { PriceCheckRules, type PriceCheckView } from "./priceCheckerRules";
import type { Money } from "./voidRules";

export const PRICE_CHECKER_ROLE = "price_checker";
export const PRICE_CHECKER_KEY_PREFIX = "brenvik_price_checker_";

export interface PriceCheckerShop {
  id: string;
  name: string;
  logoKey: string | null;
  currency: string;
}

/** A shop as the sign-in's first data lists it, with the member's role there. */
export interface InitialShop {
  id: string;
  name: string;
  logo_key?: string | null;
  currency?: string | null;
  role?: string | null;
}

let kv: KeyValue = localKeyValue;
const keyOf = (userId: string) => `${PRICE_CHECKER_KEY_PREFIX}${userId}`;

function shopOf(v: unknown): PriceCheckerShop | null {
  const o = v as Partial<PriceCheckerShop> | null;
  if (!o || typeof o.id !== "string" || o.id === "") return null;
  return { id: o.id, name: String(o.name ?? ""), logoKey: typeof o.logoKey === "string" ? o.logoKey : null, currency: o.currency || "NGN" };
}

export const PriceCheckerMode = {
  configure(storage: KeyValue): void {
    kv = storage;
  },

  /** The shop where the member is a price checker, if any. */
  fromInitialData(shops: readonly InitialShop[]): PriceCheckerShop | null {
    const s = shops.find((x) => x.role === PRICE_CHECKER_ROLE);
    return s ? { id: s.id, name: s.name, logoKey: s.logo_key ?? null, currency: s.currency || "NGN" } : null;
  },

  enter(userId: string, shop: PriceCheckerShop): void {
    writeJson(kv, keyOf(userId), { ...shop, currency: shop.currency || "NGN" });
  },

  isKnown: (userId: string): boolean => PriceCheckerMode.resume(userId) !== null,

  /** The stored shop on start; the mode resumes with it before the server confirms it. */
  resume: (userId: string): PriceCheckerShop | null => shopOf(readJson(kv, keyOf(userId))),

  leave(userId: string): void {
    kv.removeItem(keyOf(userId));
  },

  /** After the server's answer: a role that no longer allows the mode ends it and reloads the page. */
  confirm(userId: string, roleNow: string | null, reload: () => void): boolean {
    if (roleNow === PRICE_CHECKER_ROLE) return true;
    PriceCheckerMode.leave(userId);
    reload();
    return false;
  },
};

export interface PriceCheckScreenState {
  isChecking: boolean;
  result: PriceCheckView | null;
}

export const usePriceCheckStore = create<PriceCheckScreenState>(() => ({ isChecking: false, result: null }));

let seq = 0;
let clearTimer: ReturnType<typeof setTimeout> | null = null;

function stopTimer(): void {
  if (clearTimer !== null) clearTimeout(clearTimer);
  clearTimer = null;
}

registerStoreReset(() => {
  seq += 1;
  stopTimer();
  usePriceCheckStore.setState({ isChecking: false, result: null });
});

export const PriceCheckScreen = {
  /** Looks a code up; the answer shows for its time unless a later scan replaces it. Returns it. */
  async check(shopId: string, code: string, money: Money, tone: (t: PriceCheckView["tone"]) => void = () => {}): Promise<PriceCheckView | null> {
    const mine = ++seq;
    stopTimer();
    usePriceCheckStore.setState({ isChecking: true });
    let view: PriceCheckView;
    try {
      const item = await PriceCheckRemoteRepo.lookup(shopId, code);
      view = PriceCheckRules.view(item === "shared" ? { kind: "shared" } : item ? { kind: "found", item } : { kind: "not_found" }, money);
    } catch {
      view = PriceCheckRules.view({ kind: "failed" }, money);
    }
    if (mine !== seq) return null;
    usePriceCheckStore.setState({ isChecking: false, result: view });
    tone(view.tone);
    clearTimer = setTimeout(() => {
      clearTimer = null;
      if (mine === seq) usePriceCheckStore.setState({ result: null });
    }, view.holdMs);
    return view;
  },
};
