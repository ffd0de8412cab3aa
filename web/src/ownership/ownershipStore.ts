// The ownership screens' state: deleting, restoring and losing access, the shop handover's offers,
// and the e-mailed code form that every destructive call and every handover step needs. Page thread
// only; emptied on sign-out. `OwnershipCodeActions` here is the code form's one writer.
import { create } from "zustand";
import { AuthApi } from "../api/endpoints";
import type { Handover } from "../shopHandover/handoverRules";
import { registerStoreReset } from "../state/resets";
import type { DeletedShop } from "./deletionApi";
import { OWNERSHIP_ERROR_COPY } from "./ownershipCopy";
import { CODE_LENGTH, OwnershipRules, type AccountCheck, type ShopCheck, type ShopFates } from "./ownershipRules";

export type CodeStep = "idle" | "sending" | "sent";
export type LoadStatus = "idle" | "loading" | "ready" | "failed";

export interface ShopLoss {
  shopId: string;
  reason: string;
}

/** A shop's handovers, with the one in progress as `live`. */
export interface ShopTransfers {
  live: Handover | null;
  transfers: Handover[];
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
  shopTransfers: ShopTransfers | null;
  shopTransfersStatus: LoadStatus;
  myTransfers: Handover[];
  myTransfersStatus: LoadStatus;
  busyTransferId: string | null;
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
  shopTransfers: null,
  shopTransfersStatus: "idle",
  myTransfers: [],
  myTransfersStatus: "idle",
  busyTransferId: null,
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
  /** Clears the form; the resend wait of a code already sent still runs. */
  resetForm(): void {
    set({ ...OWNERSHIP_FORM_RESET });
  },

  async sendCode(now: () => number = Date.now): Promise<void> {
    const s = get();
    if (s.codeStep === "sending") return;
    // Within the minute the code already sent still works: show its form again, send nothing.
    if (!OwnershipRules.mayResend(s.resendAfter, now())) {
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
    set({ code: OwnershipRules.cleanCode(text), error: null });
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
