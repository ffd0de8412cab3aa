// The shift handover: the leaving seller's "End shift" panel, and the handover waiting for the next
// person on this till. Page thread only. The shift's start is the staff clock's (kept on this till);
// this store only reads it and, once a handover is sent, forgets it and ends the selling turn.
import { create } from "zustand";
import { PlainError } from "../api/errors";
import { log } from "../log";
import { ShiftClock } from "../staff/shiftClock";
import { SellingActions } from "../staff/sellingStore";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { DaySummaryRepo, type DaySummary } from "./daySummaryRepo";
import { CashCountsApi, HandoversApi, type ReceivedHandover } from "./handoversApi";
import { HANDOVER_COPY, HandoverRules } from "./handoverRules";

export interface HandoverState {
  isOpen: boolean;
  isLoading: boolean;
  loadError: string | null;
  summary: DaySummary | null;
  from: string | null;
  openAsks: number;
  heldCarts: number;
  note: string;
  isSending: boolean;
  sendError: string | null;
  /** A handover left for the person at the till. */
  waiting: ReceivedHandover | null;
  isTaking: boolean;
}

export const HANDOVER_INITIAL_STATE: HandoverState = {
  isOpen: false,
  isLoading: false,
  loadError: null,
  summary: null,
  from: null,
  openAsks: 0,
  heldCarts: 0,
  note: "",
  isSending: false,
  sendError: null,
  waiting: null,
  isTaking: false,
};

export const useHandoverStore = create<HandoverState>(() => ({ ...HANDOVER_INITIAL_STATE }));
registerStoreReset(() => useHandoverStore.setState({ ...HANDOVER_INITIAL_STATE }));

const get = () => useHandoverStore.getState();
const set = (p: Partial<HandoverState>) => useHandoverStore.setState(p);

/** The staff requests waiting on a seller; none until the requests screen says otherwise. */
export type OpenAsksCount = (shopId: string, sellerId: string) => number;
let openAsksOf: OpenAsksCount = () => 0;

// Each opening and each check gets a number; an answer for an older one is dropped.
let openSeq = 0;
let checkSeq = 0;

/** The end-shift panel's fields, closed; a waiting handover stays. */
const PANEL_RESET: Omit<HandoverState, "waiting" | "isTaking"> = (({ waiting: _w, isTaking: _t, ...rest }) => rest)(HANDOVER_INITIAL_STATE);

export const HandoverActions = {
  configure(o: { openAsks?: OpenAsksCount }): void {
    if (o.openAsks) openAsksOf = o.openAsks;
  },
  begin(from: string, openAsks: number, heldCarts: number): void {
    set({ ...PANEL_RESET, isOpen: true, isLoading: true, from, openAsks, heldCarts });
  },
  loaded: (summary: DaySummary) => set({ isLoading: false, summary, loadError: null }),
  failed: () => set({ isLoading: false, loadError: HANDOVER_COPY.loadFailed }),
  setNote: (note: string) => set({ note: HandoverRules.note(note), sendError: null }),
  close(): void {
    openSeq += 1;
    set({ ...PANEL_RESET });
  },

  /** "End shift": posts the handover; on success the shift is over on this till. */
  async send(shopId: string, sellerId: string): Promise<boolean> {
    const s = get();
    const body = HandoverRules.toSend(s);
    if (!body || s.isSending) return false;
    set({ isSending: true, sendError: null });
    try {
      await HandoversApi.leave(shopId, body);
    } catch (e) {
      log.warn("[HandoverActions.send]", e);
      const offline = PlainError.isOffline(e) || (e as { name?: unknown } | null)?.name === "TimeoutError";
      set({ isSending: false, sendError: offline ? HANDOVER_COPY.sendFailed : PlainError.say(e, HANDOVER_COPY.sendFailed) });
      return false;
    }
    HandoverActions.close();
    ShiftClock.end(shopId, sellerId);
    showToast(`${HANDOVER_COPY.ended}. ${HANDOVER_COPY.endedBody}`);
    SellingActions.endShift();
    return true;
  },

  /** Reads the handover waiting for this person; failures leave things as they are. */
  async check(shopId: string, personId: string | null): Promise<void> {
    const seq = ++checkSeq;
    let waiting: ReceivedHandover | null;
    try {
      waiting = await HandoversApi.waiting(shopId);
    } catch (e) {
      log.warn("[HandoverActions.check]", e);
      return;
    }
    if (seq !== checkSeq) return;
    set({ waiting: waiting && HandoverRules.isForMe(waiting, personId) ? waiting : null });
  },

  /** "Got it" (or closing): seen on the server, hidden here whatever the server says. */
  async gotIt(shopId: string): Promise<void> {
    const h = get().waiting;
    if (!h || get().isTaking) return;
    set({ isTaking: true });
    await HandoversApi.seen(shopId, h.id).catch((e: unknown) => log.warn("[HandoverActions.gotIt]", e));
    set({ waiting: null, isTaking: false });
  },

  /** The person changed: what was waiting for the last one is not shown to the next. */
  forget(): void {
    checkSeq += 1;
    set({ waiting: null, isTaking: false });
  },
};

export const HandoverFlow = {
  /** "End shift" for a seller: the panel opens loading, and the shift's figures are read. */
  async open(shopId: string, sellerId: string, heldCarts: number, now = Date.now()): Promise<void> {
    const seq = ++openSeq;
    const range = HandoverRules.from(ShiftClock.since(shopId, sellerId, now), now);
    HandoverActions.begin(range.from, openAsksOf(shopId, sellerId), heldCarts);
    void CashCountsApi.mine(shopId, DaySummaryRepo.dayRange(now).from).catch(() => {});
    try {
      const summary = await DaySummaryRepo.pull(shopId, sellerId, range);
      if (seq === openSeq) HandoverActions.loaded(summary);
    } catch {
      if (seq === openSeq) HandoverActions.failed();
    }
  },
};
