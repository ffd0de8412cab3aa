// The payments screen's state: the shop's methods, the open method's detail, the list's search,
// filter and sort, and the dialogs. Actions load through the runtime's repository and turn failures
// into the screen's sentences; state changes only after the repository has answered.
import { create } from "zustand";
import { PlainError } from "../api/errors";
import { registerStoreReset } from "../state/resets";
import { PaymentMethodsRepo, type Movement, type Transfer } from "./paymentMethodsRepo";
import {
  LIST_VIEW,
  nextSort,
  nextTypeFilter,
  PAYMENT_TEXTS,
  type ListView,
  type MethodDetail,
  type MethodSave,
  type MoneyKind,
  type PaymentMethod,
  type SortKey,
  type TypeFilter,
} from "./paymentRules";

export type MethodDialog = MoneyKind | "edit" | "new" | null;

export interface PaymentMethodState extends ListView {
  methodIds: string[];
  methodMap: Record<string, PaymentMethod>;
  methods: PaymentMethod[];
  detailMap: Record<string, MethodDetail | "failed">;
  selectedMethodId: string | null;
  loading: boolean;
  refreshing: boolean;
  mutating: boolean;
  mutationError: string | null;
  dialog: MethodDialog;
}

const initial = (): PaymentMethodState => ({
  ...LIST_VIEW,
  methodIds: [],
  methodMap: {},
  methods: [],
  detailMap: {},
  selectedMethodId: null,
  loading: false,
  refreshing: false,
  mutating: false,
  mutationError: null,
  dialog: null,
});

export const usePaymentMethodStore = create<PaymentMethodState>(() => initial());
registerStoreReset(() => usePaymentMethodStore.setState(initial()));

const get = () => usePaymentMethodStore.getState();
const set = (p: Partial<PaymentMethodState>) => usePaymentMethodStore.setState(p);

/** The sentence a failure shows: a refused right has its own, else the error's own message or `fallback`. */
export function failureText(e: unknown, fallback: string = PAYMENT_TEXTS.fallback): string {
  const code = typeof e === "object" && e !== null ? (e as { code?: unknown }).code : undefined;
  if (code === "NO_PERMISSIONS") return PAYMENT_TEXTS.noPermission;
  if (code === "SHOP_ID_REQUIRED") return PAYMENT_TEXTS.shopRequired;
  return PlainError.say(e, fallback);
}

let loadSeq = 0;
let detailSeq = 0;

export const PaymentMethodActions = {
  /** Reads the list; `quiet` keeps the rows on screen while it reads (a refresh or a change elsewhere). */
  async load(shopId: string, userId: string, quiet = false): Promise<void> {
    const n = ++loadSeq;
    set(quiet ? { refreshing: true } : { loading: true });
    try {
      const methods = await PaymentMethodsRepo.list(shopId, userId);
      if (n !== loadSeq) return;
      const methodMap = Object.fromEntries(methods.map((m) => [m.id, m]));
      const selected = get().selectedMethodId;
      set({ methods, methodMap, methodIds: methods.map((m) => m.id), selectedMethodId: selected && methodMap[selected] ? selected : null });
    } finally {
      if (n === loadSeq) set({ loading: false, refreshing: false });
    }
  },

  async loadDetail(shopId: string, methodId: string): Promise<void> {
    const n = ++detailSeq;
    try {
      const detail = await PaymentMethodsRepo.detail(shopId, methodId);
      if (n === detailSeq) set({ detailMap: { ...get().detailMap, [methodId]: detail } });
    } catch {
      if (n === detailSeq) set({ detailMap: { ...get().detailMap, [methodId]: "failed" } });
    }
  },

  /** Empties the list (a resync), keeping the search, filter and sort. */
  clear: () => set({ methodIds: [], methodMap: {}, methods: [], detailMap: {}, selectedMethodId: null }),

  select(shopId: string, methodId: string | null): void {
    set({ selectedMethodId: methodId });
    if (methodId) void PaymentMethodActions.loadDetail(shopId, methodId);
  },

  search: (searchQuery: string) => set({ searchQuery }),
  filter: (t: TypeFilter) => set({ typeFilter: nextTypeFilter(get().typeFilter, t) }),
  sort: (key: SortKey) => set(nextSort(get(), key)),
  open: (dialog: MethodDialog) => set({ dialog, mutationError: null }),

  /** Runs one change; on success the list and the open method are read again and the dialog closes. */
  async mutate(shopId: string, userId: string, fallback: string, change: () => Promise<unknown>): Promise<boolean> {
    if (get().mutating) return false;
    set({ mutating: true, mutationError: null });
    try {
      await change();
      set({ dialog: null });
      await PaymentMethodActions.reload(shopId, userId);
      return true;
    } catch (e) {
      set({ mutationError: failureText(e, fallback) });
      return false;
    } finally {
      set({ mutating: false });
    }
  },

  async reload(shopId: string, userId: string): Promise<void> {
    await PaymentMethodActions.load(shopId, userId, true).catch(() => undefined);
    const open = get().selectedMethodId;
    if (open) await PaymentMethodActions.loadDetail(shopId, open);
  },

  move(kind: MoneyKind, m: Movement & { toMethodId?: string }): Promise<boolean> {
    const fallback = kind === "fund" ? PAYMENT_TEXTS.fundFailed : kind === "withdraw" ? PAYMENT_TEXTS.withdrawFailed : PAYMENT_TEXTS.transferFailed;
    return PaymentMethodActions.mutate(m.shopId, m.userId, fallback, () =>
      kind === "fund" ? PaymentMethodsRepo.fund(m) : kind === "withdraw" ? PaymentMethodsRepo.withdraw(m) : PaymentMethodsRepo.transfer(m as Transfer),
    );
  },

  save: (shopId: string, userId: string, s: MethodSave) =>
    PaymentMethodActions.mutate(shopId, userId, PAYMENT_TEXTS.upsertFailed, () => PaymentMethodsRepo.save(shopId, userId, s)),

  makeDefault: (shopId: string, userId: string, methodId: string) =>
    PaymentMethodActions.mutate(shopId, userId, PAYMENT_TEXTS.defaultFailed, () => PaymentMethodsRepo.setDefault(shopId, userId, methodId, get().methods)),
};
