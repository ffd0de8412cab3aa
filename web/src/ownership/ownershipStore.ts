// The state of deleting, restoring and losing access, and the e-mailed code form that every
// destructive call needs (shared with the shop handover). Page thread only; emptied on sign-out.
import { create } from "zustand";
import { AuthApi } from "../api/endpoints";
import { registerStoreReset } from "../state/resets";
import type { DeletedShop } from "./deletionApi";
import { OWNERSHIP_ERROR_COPY } from "./ownershipCopy";
import { OwnershipRules, type AccountCheck, type ShopCheck, type ShopFates } from "./ownershipRules";

export type CodeStep = "idle" | "sending" | "sent";
export type LoadStatus = "idle" | "loading" | "ready" | "failed";

export interface ShopLoss {
  shopId: string;
  reason: string;
}

export interface OwnershipState {
  codeStep: CodeStep;
  code: string;
  /** Until when (ms) a new code is not sent: the earlier one still holds. */
  resendAfter: number | null;
  isSubmitting: boolean;
  error: string | null;
  /** The handover's chosen person; kept here so one reset clears both forms. */
  pickedUserId: string | null;
  shopCheck: ShopCheck | null;
  shopCheckStatus: LoadStatus;
  confirmName: string;
  accountCheck: AccountCheck | null;
  accountCheckStatus: LoadStatus;
  shopFates: ShopFates;
  deletedShops: DeletedShop[];
  deletedShopsStatus: LoadStatus;
  restoringShopId: string | null;
  accountPurgeAfter: string | null;
  isRestoringAccount: boolean;
  lostShop: ShopLoss | null;
  accountLost: boolean;
  changedShop: ShopLoss | null;
  lostNotice: { shopName: string; reason: string } | null;
}

export const OWNERSHIP_STORE_INITIAL_STATE: OwnershipState = {
  codeStep: "idle",
  code: "",
  resendAfter: null,
  isSubmitting: false,
  error: null,
  pickedUserId: null,
  shopCheck: null,
  shopCheckStatus: "idle",
  confirmName: "",
  accountCheck: null,
  accountCheckStatus: "idle",
  shopFates: {},
  deletedShops: [],
  deletedShopsStatus: "idle",
  restoringShopId: null,
  accountPurgeAfter: null,
  isRestoringAccount: false,
  lostShop: null,
  accountLost: false,
  changedShop: null,
  lostNotice: null,
};

export const OWNERSHIP_FORM_RESET: Partial<OwnershipState> = {
  codeStep: "idle",
  code: "",
  isSubmitting: false,
  error: null,
  confirmName: "",
  pickedUserId: null,
};

export const OWNERSHIP_RESEND_MS = 60_000;
const CODE_LENGTH = 6;

export const useOwnershipStore = create<OwnershipState>(() => ({ ...OWNERSHIP_STORE_INITIAL_STATE }));

let resendTimer: ReturnType<typeof setTimeout> | null = null;

registerStoreReset(() => {
  if (resendTimer) clearTimeout(resendTimer);
  resendTimer = null;
  useOwnershipStore.setState({ ...OWNERSHIP_STORE_INITIAL_STATE });
});

const set = useOwnershipStore.setState;
const get = useOwnershipStore.getState;

export const OwnershipCodeActions = {
  resetForm(): void {
    set({ ...OWNERSHIP_FORM_RESET });
  },

  async sendCode(now: () => number = Date.now): Promise<void> {
    const s = get();
    if (s.codeStep === "sending") return;
    // Within the minute the code already sent still works: show its form again, send nothing.
    if (s.resendAfter !== null && s.resendAfter > now()) {
      if (s.codeStep === "idle") set({ codeStep: "sent" });
      return;
    }
    const sentBefore = s.codeStep === "sent" || s.resendAfter !== null;
    set({ codeStep: "sending", code: "", error: null });
    try {
      await AuthApi.reauthRequest();
      set({ codeStep: "sent", resendAfter: now() + OWNERSHIP_RESEND_MS });
      if (resendTimer) clearTimeout(resendTimer);
      resendTimer = setTimeout(() => {
        resendTimer = null;
        set({ resendAfter: null });
      }, OWNERSHIP_RESEND_MS);
    } catch (e) {
      set({ codeStep: sentBefore ? "sent" : "idle", error: OwnershipRules.errorMessage(e) });
    }
  },

  setCode(text: string): void {
    set({ code: text.replace(/\D/g, "").slice(0, CODE_LENGTH), error: null });
  },

  /** The full code, or nothing with the form asking for it. */
  takeCode(): string | null {
    const { code } = get();
    if (code.length === CODE_LENGTH) return code;
    set({ error: OWNERSHIP_ERROR_COPY.reauth_required! });
    return null;
  },

  fail(error: unknown): void {
    set({ isSubmitting: false, error: OwnershipRules.errorMessage(error), code: "" });
  },
};
