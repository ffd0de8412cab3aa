// The manager approval pad: one request at a time, approvers read from the server, or (for a removal
// without a connection) the managers known on this till with their PINs checked here. Also the void
// setting the pad's callers read. Page thread only; a new request ends the open one with null.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { ApiError, PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { registerStoreReset } from "../state/resets";
import { OfflinePins } from "../staff/offlinePin";
import { APPROVAL_TEXTS, ApprovalRules, type ApprovalRequest, type ApprovalResult, type Approver } from "./approvalRules";

export interface ApprovalPicker {
  person: string | null;
  entry: string;
  error: string | null;
  isChecking: boolean;
}

export interface ApprovalState {
  request: ApprovalRequest | null;
  people: Approver[];
  isLoading: boolean;
  loadError: string | null;
  picker: ApprovalPicker;
  approvedDiscount: { type: "percent" | "fixed"; value: number; id: string | null; by: string } | null;
  /** The approvers offered are those known on this till; their PINs are checked here. */
  offline: boolean;
  voidsNeedPin: boolean;
  voidsCanChange: boolean;
  voidsSaving: boolean;
}

const emptyPicker = (): ApprovalPicker => ({ person: null, entry: "", error: null, isChecking: false });

export const APPROVAL_INITIAL_STATE: ApprovalState = {
  request: null,
  people: [],
  isLoading: false,
  loadError: null,
  picker: emptyPicker(),
  approvedDiscount: null,
  offline: false,
  voidsNeedPin: false,
  voidsCanChange: false,
  voidsSaving: false,
};

export const useApprovalStore = create<ApprovalState>(() => ({ ...APPROVAL_INITIAL_STATE, picker: emptyPicker() }));

let finish: ((r: ApprovalResult | null) => void) | null = null;
/** Bumped per request, so an answer for an ended request changes nothing. */
let round = 0;
let shopOf: () => string | null = () => useShopStore.getState().shopId;

registerStoreReset(() => {
  finish?.(null);
  finish = null;
  round += 1;
  useApprovalStore.setState({ ...APPROVAL_INITIAL_STATE, picker: emptyPicker() });
});

const get = () => useApprovalStore.getState();
const set = (p: Partial<ApprovalState>) => useApprovalStore.setState(p);
const setPicker = (p: Partial<ApprovalPicker>) => set({ picker: { ...get().picker, ...p } });
const pinsPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/pins`;

/** A failure that never reached the server: no answer at all, as opposed to a refusal. */
const unreachable = (e: unknown) => !ApiError.is(e);

function end(result: ApprovalResult | null): void {
  const f = finish;
  finish = null;
  round += 1;
  set({ request: null, people: [], isLoading: false, loadError: null, picker: emptyPicker(), offline: false });
  f?.(result);
}

function peopleOf(v: unknown): Approver[] {
  const list = (v as { people?: unknown })?.people;
  if (!Array.isArray(list)) return [];
  return list
    .filter((p) => p && typeof p.id === "string")
    .map((p) => ({
      id: p.id, name: String(p.name ?? ""), hasPin: p.hasPin === true, locked: p.locked === true,
      digits: Number(p.digits) === 6 ? 6 : 4, isOwner: p.isOwner === true,
    }));
}

/** Managers known on this till who may remove items, with the PIN lengths last read. */
function knownVoiders(shopId: string): Approver[] {
  const saved = OfflinePins.savedStatus(shopId)?.people ?? [];
  return OfflinePins.readyIds(shopId).flatMap((id) => {
    const turn = OfflinePins.turnOf(shopId, id);
    if (!turn) return [];
    const mask = turn.permissions.find((p) => p.resource === "sales")?.actions_mask ?? 0;
    if (!turn.isOwner && !ApprovalRules.canVoid(mask)) return [];
    const digits = saved.find((p) => p.id === id)?.digits === 6 ? 6 : 4;
    return [{ id, name: turn.name, hasPin: true, locked: false, digits, isOwner: turn.isOwner }];
  });
}

function offered(people: Approver[], offline: boolean): void {
  const known = offline ? people.map((p) => p.id) : null;
  set({ people, offline, isLoading: false, loadError: null, picker: { ...emptyPicker(), person: ApprovalRules.onlyChoice(people, known) } });
}

export const ApprovalActions = {
  /** Which shop requests are for; the application points this at the selected shop. */
  configure(shop: () => string | null): void {
    shopOf = shop;
  },

  ask(request: ApprovalRequest): Promise<ApprovalResult | null> {
    if (finish) end(null);
    set({ request, people: [], loadError: null, picker: emptyPicker(), offline: false });
    const answer = new Promise<ApprovalResult | null>((resolve) => (finish = resolve));
    void ApprovalActions.load();
    return answer;
  },

  async load(): Promise<void> {
    const request = get().request;
    const shopId = shopOf();
    if (!request || !shopId) return;
    const mine = round;
    set({ isLoading: true, loadError: null });
    try {
      const body = await ApiClient.request(`${pinsPath(shopId)}/approvers?kind=${request.kind}`);
      if (mine === round) offered(peopleOf(body), false);
    } catch (e) {
      if (mine !== round) return;
      if (request.kind === "void" && unreachable(e)) {
        const known = knownVoiders(shopId);
        if (known.length > 0) return offered(known, true);
        return set({ isLoading: false, loadError: APPROVAL_TEXTS.offlineVoid });
      }
      set({ isLoading: false, loadError: PlainError.say(e, APPROVAL_TEXTS.needsInternet) });
    }
  },

  /** The pad is showing a request. */
  show: (): boolean => get().request !== null,

  pick(personId: string): void {
    const p = get().people.find((x) => x.id === personId);
    if (!p || !ApprovalRules.pickable(p, get().offline ? get().people.map((x) => x.id) : null)) return;
    set({ picker: { ...emptyPicker(), person: personId } });
  },

  unpick(): void {
    if (!get().picker.isChecking) set({ picker: emptyPicker() });
  },

  press(digit: string): void {
    const { picker, people } = get();
    const person = people.find((p) => p.id === picker.person);
    if (!person || picker.isChecking || !/^\d$/.test(digit) || picker.entry.length >= person.digits) return;
    const entry = picker.entry + digit;
    setPicker({ entry, error: null });
    if (entry.length === person.digits) void (get().offline ? ApprovalActions.submitOffline() : ApprovalActions.submit());
  },

  back(): void {
    const { picker } = get();
    if (!picker.isChecking) setPicker({ entry: picker.entry.slice(0, -1), error: null });
  },

  async submit(): Promise<void> {
    const { request, picker } = get();
    const shopId = shopOf();
    if (!request || !shopId || !picker.person || picker.isChecking) return;
    const mine = round;
    setPicker({ isChecking: true, error: null });
    try {
      const r = (await ApiClient.request(`${pinsPath(shopId)}/approvals`, {
        method: "POST",
        body: { ...request, userId: picker.person, pin: picker.entry },
      })) as Partial<ApprovalResult>;
      if (mine !== round) return;
      end({
        id: String(r.id), kind: request.kind, approverId: String(r.approverId ?? picker.person), approverName: String(r.approverName ?? ""),
        approvedAt: String(r.approvedAt ?? new Date().toISOString()), offline: false,
      });
    } catch (e) {
      if (mine !== round) return;
      setPicker({ isChecking: false, entry: "", error: PlainError.say(e, APPROVAL_TEXTS.needsInternet) });
      if (ApiError.codeOf(e) === "pin_locked") void ApprovalActions.reloadPeople();
    }
  },

  async submitOffline(): Promise<void> {
    const { request, picker, people } = get();
    const shopId = shopOf();
    const person = people.find((p) => p.id === picker.person);
    if (!request || !shopId || !person || picker.isChecking) return;
    const mine = round;
    setPicker({ isChecking: true, error: null });
    const verdict = await OfflinePins.check(shopId, person.id, picker.entry);
    if (mine !== round) return;
    if (verdict === "ok") {
      return end({ kind: request.kind, approverId: person.id, approverName: person.name, approvedAt: new Date().toISOString(), offline: true });
    }
    setPicker({ isChecking: false, entry: "", error: verdict === "wrong" ? APPROVAL_TEXTS.wrongPin : APPROVAL_TEXTS.offlineVoid });
  },

  /** The approvers again, keeping the pad open (a PIN just got locked). */
  async reloadPeople(): Promise<void> {
    const request = get().request;
    const shopId = shopOf();
    if (!request || !shopId) return;
    const mine = round;
    try {
      const body = await ApiClient.request(`${pinsPath(shopId)}/approvers?kind=${request.kind}`);
      if (mine === round) set({ people: peopleOf(body) });
    } catch {
      /* the list stands */
    }
  },

  cancel(): void {
    if (get().picker.isChecking) return;
    end(null);
  },
};
