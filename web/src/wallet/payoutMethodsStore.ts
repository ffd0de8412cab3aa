// The payout accounts page's state: the bank accounts, the three-step add dialog with its look-up,
// primary and removal, and the payout transfers a page at a time. A failed call is logged and only
// sets its error text; nothing else changes. Page thread only.
import { create } from "zustand";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import {
  AccountNumber, EMPTY_DRAFT, draftBackTo, withArchived, withPrimary,
  type AddDraft, type AddStep, type Bank, type PayoutMethod, type PayoutTransfer,
} from "./payoutAccountRules";
import { WalletApi, nextCursor } from "./walletApi";
import { isProgramFault } from "../api/errors";

export const PAYOUT_TEXTS = {
  methodsFailed: "Failed to load payment accounts. Please refresh.",
  payoutsFailed: "Failed to load payout history.",
  lookupFailed: "Account lookup failed.",
  addFailed: "Something went wrong.",
  added: "Bank account added",
};

export interface PayoutMethodsState {
  methods: PayoutMethod[];
  methodsLoading: boolean;
  methodsLoaded: boolean;
  methodsError: string | null;
  isAddOpen: boolean;
  addStep: AddStep;
  addDraft: AddDraft;
  isResolving: boolean;
  resolveError: string | null;
  isSubmitting: boolean;
  submitError: string | null;
  bankList: Bank[];
  bankListLoading: boolean;
  bankListError: string | null;
  bankSearchQuery: string;
  settingPrimaryId: string | null;
  archivingId: string | null;
  actionError: string | null;
  payouts: PayoutTransfer[];
  payoutsLoading: boolean;
  payoutsLoadingMore: boolean;
  payoutsHasMore: boolean;
  payoutsCursor: string | null;
  payoutsError: string | null;
}

const initial = (): PayoutMethodsState => ({
  methods: [], methodsLoading: false, methodsLoaded: false, methodsError: null,
  isAddOpen: false, addStep: "bank", addDraft: { ...EMPTY_DRAFT }, isResolving: false, resolveError: null,
  isSubmitting: false, submitError: null, bankList: [], bankListLoading: false, bankListError: null, bankSearchQuery: "",
  settingPrimaryId: null, archivingId: null, actionError: null,
  payouts: [], payoutsLoading: false, payoutsLoadingMore: false, payoutsHasMore: false, payoutsCursor: null, payoutsError: null,
});

export const usePayoutMethodsStore = create<PayoutMethodsState>(() => initial());
registerStoreReset(() => usePayoutMethodsStore.setState(initial()));

const set = usePayoutMethodsStore.setState;
const get = usePayoutMethodsStore.getState;

const messageOf = (e: unknown, fallback: string) => {
  if (isProgramFault(e)) return fallback;
  const m = (e as { message?: unknown } | null)?.message;
  return typeof m === "string" && m.trim() !== "" ? m : fallback;
};

export const PayoutMethodsFlow = {
  async loadMethods(shopId: string): Promise<void> {
    set({ methodsLoading: true });
    try {
      const { data } = await WalletApi.methods(shopId);
      set({ methods: data, methodsLoading: false, methodsLoaded: true, methodsError: null });
    } catch (e) {
      log.error("[payout accounts] list", e);
      set({ methodsLoading: false, methodsError: PAYOUT_TEXTS.methodsFailed });
    }
  },

  async loadPayouts(shopId: string, more = false): Promise<void> {
    const s = get();
    if (more && (!s.payoutsHasMore || s.payoutsLoadingMore || !s.payoutsCursor)) return;
    set(more ? { payoutsLoadingMore: true } : { payoutsLoading: true });
    try {
      const page = await WalletApi.payouts(shopId, more ? s.payoutsCursor : null);
      const seen = new Set(more ? get().payouts.map((p) => p.id) : []);
      set({
        payouts: more ? [...get().payouts, ...page.data.filter((p) => !seen.has(p.id))] : page.data,
        payoutsHasMore: page.has_more, payoutsCursor: nextCursor(page), payoutsError: null,
        payoutsLoading: false, payoutsLoadingMore: false,
      });
    } catch (e) {
      log.error("[payout accounts] payouts", e);
      set({ payoutsError: PAYOUT_TEXTS.payoutsFailed, payoutsLoading: false, payoutsLoadingMore: false });
    }
  },

  async openAdd(): Promise<void> {
    set({ isAddOpen: true, addStep: "bank", addDraft: { ...EMPTY_DRAFT }, resolveError: null, submitError: null, bankSearchQuery: "" });
    if (get().bankList.length > 0 || get().bankListLoading) return;
    set({ bankListLoading: true, bankListError: null });
    try {
      const { data } = await WalletApi.banks();
      set({ bankList: data, bankListLoading: false });
    } catch (e) {
      log.error("[payout accounts] banks", e);
      set({ bankListLoading: false, bankListError: messageOf(e, PAYOUT_TEXTS.addFailed) });
    }
  },

  closeAdd(): void {
    set({ isAddOpen: false, addStep: "bank", addDraft: { ...EMPTY_DRAFT }, resolveError: null, submitError: null });
  },

  setBankSearch(query: string): void {
    set({ bankSearchQuery: query });
  },

  chooseBank(bank: Bank): void {
    set({ addDraft: { ...EMPTY_DRAFT, bankCode: bank.code, bankName: bank.name }, addStep: "account", resolveError: null });
  },

  setAccountNumber(text: string): void {
    const d = get().addDraft;
    set({ addDraft: { ...d, accountNumber: AccountNumber.clean(text), resolvedName: "", nameMatchStatus: "" }, resolveError: null });
  },

  back(to: AddStep): void {
    set({ addStep: to, addDraft: draftBackTo(to, get().addDraft), resolveError: null, submitError: null });
  },

  /** "Look up account": the name the bank holds for the number, then the review step. */
  async lookUp(shopId: string): Promise<void> {
    const d = get().addDraft;
    if (get().isResolving || !d.bankCode || !AccountNumber.isValid(d.accountNumber)) return;
    set({ isResolving: true, resolveError: null });
    try {
      const r = await WalletApi.resolveBank(shopId, d.accountNumber, d.bankCode);
      // The person may have edited the number while the answer was on its way.
      if (get().addDraft.accountNumber !== d.accountNumber || get().addDraft.bankCode !== d.bankCode) return;
      set({
        addDraft: { ...d, resolvedName: r.account_name, nameMatchStatus: r.name_match_status },
        addStep: "confirm",
      });
    } catch (e) {
      log.error("[payout accounts] look up", e);
      set({ resolveError: messageOf(e, PAYOUT_TEXTS.lookupFailed) });
    } finally {
      set({ isResolving: false });
    }
  },

  /** Adds the reviewed account; true when added (it goes first in the list). */
  async submit(shopId: string): Promise<boolean> {
    const d = get().addDraft;
    if (get().isSubmitting || get().addStep !== "confirm") return false;
    set({ isSubmitting: true, submitError: null });
    try {
      const added = await WalletApi.addMethod(shopId, { bank_code: d.bankCode, account_number: d.accountNumber, bank_name: d.bankName });
      const rest = get().methods.filter((m) => m.id !== added.id);
      set({
        methods: [added, ...(added.isPrimary ? rest.map((m) => ({ ...m, isPrimary: false })) : rest)],
        isAddOpen: false, addStep: "bank", addDraft: { ...EMPTY_DRAFT },
      });
      return true;
    } catch (e) {
      log.error("[payout accounts] add", e);
      set({ submitError: messageOf(e, PAYOUT_TEXTS.addFailed) });
      return false;
    } finally {
      set({ isSubmitting: false });
    }
  },

  async makePrimary(shopId: string, id: string): Promise<void> {
    if (get().settingPrimaryId) return;
    set({ settingPrimaryId: id, actionError: null });
    try {
      await WalletApi.makePrimary(shopId, id);
      set({ methods: withPrimary(get().methods, id) });
    } catch (e) {
      log.error("[payout accounts] primary", e);
      set({ actionError: messageOf(e, PAYOUT_TEXTS.addFailed) });
    } finally {
      set({ settingPrimaryId: null });
    }
  },

  async remove(shopId: string, id: string, now: () => Date = () => new Date()): Promise<void> {
    if (get().archivingId) return;
    set({ archivingId: id, actionError: null });
    try {
      await WalletApi.removeMethod(shopId, id);
      set({ methods: withArchived(get().methods, id, now().toISOString()) });
    } catch (e) {
      log.error("[payout accounts] remove", e);
      set({ actionError: messageOf(e, PAYOUT_TEXTS.addFailed) });
    } finally {
      set({ archivingId: null });
    }
  },
};
