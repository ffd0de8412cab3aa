// Shared-device selling: the mode, the staff picker, the seller's turn online and offline, the idle
// lock and a till's time window. Page thread only; one holder for the page, emptied on sign-out and
// shop switch. Timers (idle check, time window, background retry, people refresh) are module state,
// one of each at a time; each is stopped when the turn or the mode ends.
import { create } from "zustand";
import { SELLING_HEADER } from "../api/client";
import { PinsApi } from "../api/endpoints";
import { ApiError, PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { TillDevice } from "../identity/tillDevice";
import { useAuthStore } from "../state/auth";
import { registerStoreReset } from "../state/resets";
import { OutboxTurn, type TurnStamp } from "../sync/outboxTurn";
import { OfflinePins } from "./offlinePin";
import { PinRules, type PinPerson } from "./pinRules";
import { PinActions, usePinsStore } from "./pinsStore";
import { ResumeTurn } from "./resumeTurn";
import {
  BACKGROUND_RETRY_MS, SELLING_COPY, SELLING_IDLE_CHECK_MS, SELLING_IDLE_DEFAULT, SellingRules, TILL_PEOPLE_REFRESH_MS, readTurnAnswer,
  type TurnAnswer,
} from "./sellingRules";
import { SellingSettingsStore } from "./sellingSettings";
import { ShiftClock } from "./shiftClock";
import { ShopRightsActions, type ShopRights } from "./shopRights";
import { TillSeat } from "./tillSeat";

export interface Seller {
  userId: string;
  name: string;
  isOwner: boolean;
}

export interface PickerState {
  person: PinPerson | null;
  entry: string;
  error: string | null;
  isChecking: boolean;
}

export interface SellingState {
  shopId: string | null;
  isOn: boolean;
  idleMinutes: number;
  seller: Seller | null;
  token: string | null;
  handovers: number;
  lastSellerId: string | null;
  picker: PickerState;
  /** The account's own rights, kept while a seller's replace them. */
  signedIn: ShopRights | null;
  endedShift: string | null;
  allowedUntil: string | null;
  timeUp: null | "soon" | "up";
}

const EMPTY_PICKER: PickerState = { person: null, entry: "", error: null, isChecking: false };
const INITIAL: SellingState = {
  shopId: null,
  isOn: false,
  idleMinutes: SELLING_IDLE_DEFAULT,
  seller: null,
  token: null,
  handovers: 0,
  lastSellerId: null,
  picker: EMPTY_PICKER,
  signedIn: null,
  endedShift: null,
  allowedUntil: null,
  timeUp: null,
};

export const useSellingStore = create<SellingState>(() => ({ ...INITIAL }));

const get = () => useSellingStore.getState();
const set = (s: Partial<SellingState>) => useSellingStore.setState(s);
const nowIso = () => new Date(Date.now()).toISOString();
const codeOf = ApiError.codeOf;
const statusOf = (e: unknown): number | null => {
  const s = typeof e === "object" && e !== null ? (e as { status?: unknown }).status : undefined;
  return typeof s === "number" ? s : null;
};
const endQuietly = (shopId: string, token: string) => void PinsApi.endSelling(shopId, token).catch(() => {});

// ---- timers -------------------------------------------------------------------------------------

let retry: { seq: number; timer: ReturnType<typeof setInterval>; running: boolean } | null = null;
let retrySeq = 0;
let idleTimer: ReturnType<typeof setInterval> | undefined;
let lastTouch = 0;
let windowTimers: ReturnType<typeof setTimeout>[] = [];
let lockWhenFree = false;
const holds = new Set<symbol>();

function stopRetry(): void {
  if (retry) clearInterval(retry.timer);
  retry = null;
  retrySeq += 1;
}

function stopIdle(): void {
  clearInterval(idleTimer);
  idleTimer = undefined;
}

/** The idle lock's clock: how long one of `idleMinutes` lasts, and how often idleness is tested. */
let idleClock = { minuteMs: 60_000, checkMs: SELLING_IDLE_CHECK_MS };

function startIdle(): void {
  stopIdle();
  lastTouch = Date.now();
  idleTimer = setInterval(() => {
    const s = get();
    if (s.seller && SellingRules.isIdle(lastTouch, Date.now(), s.idleMinutes, idleClock.minuteMs)) SellingActions.lock();
  }, idleClock.checkMs);
}

/**
 * Shortens the idle lock's minute and test interval; only a start made for screen automation calls
 * this (its page hook), so that a test need not sit through real minutes.
 */
export const SellingIdleClock = {
  configure(minuteMs: number, checkMs: number): void {
    idleClock = { minuteMs, checkMs };
    if (idleTimer !== undefined) startIdle();
  },
};

function stopWindow(): void {
  for (const t of windowTimers) clearTimeout(t);
  windowTimers = [];
  lockWhenFree = false;
  set({ allowedUntil: null, timeUp: null });
}

function watchWindow(until: string | null | undefined): void {
  stopWindow();
  const left = SellingRules.timeLeft(until, Date.now());
  if (!left) return;
  set({ allowedUntil: until ?? null });
  windowTimers.push(setTimeout(() => set({ timeUp: "soon" }), left.warnIn));
  windowTimers.push(
    setTimeout(() => {
      set({ timeUp: "up" });
      if (holds.size === 0) SellingActions.lock();
      else lockWhenFree = true;
    }, left.upIn),
  );
}

function stopAll(): void {
  stopRetry();
  stopIdle();
  stopWindow();
  stopPeopleRefresh();
}

let peopleTimer: ReturnType<typeof setInterval> | undefined;
function stopPeopleRefresh(): void {
  clearInterval(peopleTimer);
  peopleTimer = undefined;
}

registerStoreReset(() => {
  stopAll();
  holds.clear();
  OutboxTurn.set(null);
  TillSeat.leave();
  useSellingStore.setState({ ...INITIAL });
});

// ---- rights -------------------------------------------------------------------------------------

let scopedViewAsRead = false;

export const SellingRights = {
  configure(scopedAsRead: boolean): void {
    scopedViewAsRead = scopedAsRead;
  },
  apply(shopId: string, answer: TurnAnswer): void {
    if (get().signedIn === null) set({ signedIn: ShopRightsActions.get(shopId) ?? { permissions: {}, setup: [], role: null } });
    ShopRightsActions.set(shopId, { permissions: SellingRules.rights(answer, scopedViewAsRead), setup: answer.permissions, role: answer.role || null });
  },
  restore(shopId: string): void {
    // A till has no rights of its own: with nobody at it, it may do nothing.
    if (TillDevice.isTill()) ShopRightsActions.set(shopId, null);
    else ShopRightsActions.set(shopId, get().signedIn);
    set({ signedIn: null });
  },
};

/** The seller as the REST client and the write path see them. */
export const Seller = {
  id: (): string | null => get().seller?.userId ?? null,
  orSignedIn: (fallback: string | null): string | null => get().seller?.userId ?? fallback,
  headers(): Record<string, string> {
    const token = get().token;
    return token ? { [SELLING_HEADER]: token } : {};
  },
};

/** The REST client's failure hook: an ended turn on the backend locks the screen here. */
export function onSellingFailure(error: { code?: string }): void {
  if (error.code === "selling_ended" && get().seller) SellingActions.expired();
}

function peopleOnTill(now = Date.now()): PinPerson[] {
  return SellingRules.onTill(usePinsStore.getState().status?.people ?? [], TillDevice.isTill(), now);
}

// ---- actions ------------------------------------------------------------------------------------

export type TurnOnAnswer = "ok" | "needsPin" | "noShop";

export const SellingActions = {
  /** For the current shop: its settings, a turn resumed from this window session, the PIN status. */
  async init(): Promise<void> {
    const shopId = useShopStore.getState().shopId;
    const till = TillDevice.isTill();
    OutboxTurn.require(till);
    if (shopId === get().shopId) return;
    stopAll();
    OutboxTurn.set(null);
    const settings = shopId ? SellingSettingsStore.read(shopId) : { isOn: false, idleMinutes: SELLING_IDLE_DEFAULT };
    set({ ...INITIAL, shopId, isOn: till || settings.isOn, idleMinutes: settings.idleMinutes });
    if (!shopId) return;
    if (!get().isOn) {
      ResumeTurn.clear();
      return;
    }
    const saved = ResumeTurn.take(shopId, get().idleMinutes);
    if (saved) SellingActions.began(shopId, saved.turn, saved.turn.token, saved.stamp);
    if (till) {
      stopPeopleRefresh();
      peopleTimer = setInterval(() => {
        if (get().isOn && !get().seller) void SellingActions.tillPeopleChanged();
      }, TILL_PEOPLE_REFRESH_MS);
    }
    await PinActions.load();
  },

  async turnOn(): Promise<TurnOnAnswer> {
    const shopId = get().shopId ?? useShopStore.getState().shopId;
    if (!shopId) return "noShop";
    const status = await PinActions.load();
    const me = PinRules.me(status, useAuthStore.getState().session?.user.id ?? null);
    if (!me?.hasPin) return "needsPin";
    set({ shopId, isOn: true, seller: null, token: null, picker: EMPTY_PICKER });
    SellingSettingsStore.write(shopId, { isOn: true, idleMinutes: get().idleMinutes });
    return "ok";
  },

  turnOff(mayManageStaff: boolean): boolean {
    const { shopId, seller } = get();
    if (!shopId || TillDevice.isTill() || !SellingRules.canTurnOff(seller, mayManageStaff)) return false;
    const token = get().token;
    stopAll();
    ResumeTurn.clear();
    OutboxTurn.set(null);
    SellingRights.restore(shopId);
    set({ isOn: false, seller: null, token: null, picker: EMPTY_PICKER, endedShift: null });
    SellingSettingsStore.write(shopId, { isOn: false, idleMinutes: get().idleMinutes });
    if (token) endQuietly(shopId, token);
    return true;
  },

  setIdle(minutes: number): void {
    set({ idleMinutes: minutes });
    const { shopId, isOn } = get();
    if (shopId) SellingSettingsStore.write(shopId, { isOn, idleMinutes: minutes });
  },

  cycleIdle(): void {
    SellingActions.setIdle(SellingRules.nextIdle(get().idleMinutes));
  },

  pick(person: PinPerson): void {
    if (get().picker.isChecking) return;
    if (!SellingRules.canPick(person, usePinsStore.getState().offlineReady)) return;
    set({ picker: { ...EMPTY_PICKER, person } });
  },

  unpick(): void {
    if (!get().picker.isChecking) set({ picker: EMPTY_PICKER });
  },

  press(key: string): void {
    const p = get().picker;
    if (!p.person || p.isChecking || !/^\d$/.test(key)) return;
    const length = PinRules.digits(p.person);
    if (p.entry.length >= length) return;
    const entry = p.entry + key;
    set({ picker: { ...p, entry, error: null } });
    if (entry.length === length) void SellingActions.submit();
  },

  back(): void {
    const p = get().picker;
    if (!p.isChecking && p.entry !== "") set({ picker: { ...p, entry: p.entry.slice(0, -1) } });
  },

  async submit(): Promise<void> {
    const { shopId, picker } = get();
    const person = picker.person;
    if (!shopId || !person || picker.isChecking) return;
    const pin = picker.entry;
    set({ picker: { ...picker, isChecking: true, error: null } });
    try {
      const answer = readTurnAnswer(await PinsApi.startSelling(shopId, person.id, pin));
      if (!answer) throw new Error(SELLING_COPY.offline);
      const earlier = get().token;
      if (earlier) endQuietly(shopId, earlier);
      stopRetry();
      // The slow hash runs after the turn has begun, never before it.
      const stamp: TurnStamp = { id: answer.turnId, sellerId: answer.userId, startedAt: nowIso() };
      SellingActions.began(shopId, answer, answer.token, stamp);
      ResumeTurn.save(shopId, answer, stamp);
      void OfflinePins.remember(shopId, answer, pin).catch(() => {});
    } catch (e) {
      if (PlainError.isOffline(e)) return SellingActions.offline(shopId, person.id, pin);
      set({ picker: { ...get().picker, entry: "", isChecking: false, error: PlainError.say(e, SELLING_COPY.offline) } });
      if (codeOf(e) === "pin_locked") {
        OfflinePins.forget(shopId, person.id);
        void PinActions.load();
      }
    }
  },

  async offline(shopId: string, userId: string, pin: string): Promise<void> {
    const verdict = await OfflinePins.check(shopId, userId, pin);
    const stored = verdict === "ok" ? OfflinePins.turnOf(shopId, userId) : null;
    if (!stored) {
      const error = verdict === "wrong" ? SELLING_COPY.wrongPin : SELLING_COPY.offlineFirst;
      set({ picker: { ...get().picker, entry: "", isChecking: false, error } });
      if (verdict === "wrong") usePinsStore.setState({ offlineReady: OfflinePins.readyIds(shopId) });
      return;
    }
    const stamp: TurnStamp = { id: crypto.randomUUID(), sellerId: userId, startedAt: nowIso() };
    const person = usePinsStore.getState().status?.people.find((p) => p.id === userId);
    const answer: TurnAnswer = { ...stored, token: "", turnId: stamp.id, expiresAt: "", allowedUntil: person?.allowedUntil ?? null };
    SellingActions.began(shopId, answer, null, stamp);
    startRetry(shopId, userId, pin, stamp);
  },

  began(shopId: string, answer: TurnAnswer, token: string | null, stamp: TurnStamp): void {
    const till = TillDevice.isTill();
    if (till) {
      OutboxTurn.set(stamp);
      TillSeat.sit(answer.userId, answer.name, answer.isOwner);
    }
    SellingRights.apply(shopId, { ...answer, turnId: stamp.id, token: token ?? "", expiresAt: "" });
    const last = get().lastSellerId;
    set({
      seller: { userId: answer.userId, name: answer.name, isOwner: answer.isOwner },
      token: token || null,
      picker: EMPTY_PICKER,
      lastSellerId: answer.userId,
      endedShift: null,
      handovers: get().handovers + (last !== null && last !== answer.userId ? 1 : 0),
    });
    ShiftClock.start(shopId, answer.userId);
    watchWindow(till ? answer.allowedUntil : null);
    startIdle();
  },

  /** A till's people changed (realtime frame, or the timer while the picker shows). */
  async tillPeopleChanged(): Promise<void> {
    if (!get().isOn) return;
    await PinActions.load();
    const seller = get().seller;
    if (seller && !peopleOnTill().some((p) => p.id === seller.userId)) SellingActions.lock();
  },

  lock(): void {
    const { shopId, isOn, token } = get();
    if (!shopId || !isOn) return;
    stopRetry();
    SellingActions.expired();
    if (token) endQuietly(shopId, token);
  },

  endShift(): void {
    const name = get().seller?.name ?? null;
    SellingActions.lock();
    if (get().isOn && name) set({ endedShift: name });
  },

  expired(): void {
    stopWindow();
    ResumeTurn.clear();
    stopRetry();
    stopIdle();
    OutboxTurn.set(null);
    TillSeat.leave();
    const { seller, shopId } = get();
    if (!seller) return;
    set({ seller: null, token: null, picker: EMPTY_PICKER });
    if (shopId) SellingRights.restore(shopId);
    void PinActions.load();
  },

  /** Use of the screen: keeps the idle lock away and the resumable turn fresh. */
  touch(): void {
    lastTouch = Date.now();
    ResumeTurn.touch();
  },

  /**
   * Holds the time-up lock while a payment, a sale being submitted or the receipt is on screen; the
   * returned function lets go, and the till locks then if its time ran out meanwhile.
   */
  holdLock(): () => void {
    const h = Symbol("hold");
    holds.add(h);
    return () => {
      if (!holds.delete(h)) return;
      if (holds.size === 0 && lockWhenFree) {
        lockWhenFree = false;
        SellingActions.lock();
      }
    };
  },
};

function startRetry(shopId: string, userId: string, pin: string, stamp: TurnStamp): void {
  stopRetry();
  const seq = retrySeq;
  const timer = setInterval(() => void attempt(), BACKGROUND_RETRY_MS);
  retry = { seq, timer, running: false };
  async function attempt(): Promise<void> {
    if (!retry || retry.seq !== seq || retry.running) return;
    retry.running = true;
    const till = TillDevice.isTill();
    try {
      const answer = readTurnAnswer(await PinsApi.startSelling(shopId, userId, pin, till ? stamp : null));
      if (!answer) return;
      if (!retry || retry.seq !== seq) {
        if (answer.token) endQuietly(shopId, answer.token);
        return;
      }
      stopRetry();
      const turned: TurnStamp = { ...stamp, id: answer.turnId || stamp.id };
      if (till) OutboxTurn.set(turned);
      SellingRights.apply(shopId, answer);
      set({ token: answer.token || null, seller: { userId: answer.userId, name: answer.name, isOwner: answer.isOwner } });
      ResumeTurn.save(shopId, answer, turned);
      void OfflinePins.remember(shopId, answer, pin).catch(() => {});
    } catch (e) {
      if (PlainError.isOffline(e) || !retry || retry.seq !== seq) return;
      const code = codeOf(e);
      const status = statusOf(e);
      if (code === "wrong_pin" || code === "pin_locked" || status === 403 || status === 404) {
        stopRetry();
        OfflinePins.forget(shopId, userId);
        SellingActions.expired();
      }
    } finally {
      if (retry && retry.seq === seq) retry.running = false;
    }
  }
}

/** The REST client's extra headers and failure hook; the application passes these to ApiClient.configure. */
export const SELLING_CLIENT_HOOKS = {
  getHeaders: async (): Promise<Record<string, string>> => Seller.headers(),
  onError: (error: { code?: string }): void => onSellingFailure(error),
};

