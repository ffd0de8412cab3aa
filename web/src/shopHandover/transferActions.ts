// Handing a shop over: the shop's handovers (for its owner) and the handovers offered to the
// signed-in person, kept in the ownership screens' one store with its e-mailed code form. Page thread
// only. Every call goes to the server: a handover is the server's record.
import { TransfersApi } from "../api/endpoints";
import { log } from "../log";
import { ACCESS_CHANGED_COPY, OWNERSHIP_ERROR_COPY } from "../ownership/ownershipCopy";
import { OwnershipCodeActions, useOwnershipStore, type ShopTransfers } from "../ownership/ownershipStore";
import { HANDOVER_COPY, type Handover } from "./handoverRules";

const set = useOwnershipStore.setState;
const get = useOwnershipStore.getState;

/** What a finished action tells the person. */
export interface ActionResult {
  ok: boolean;
  text: string;
}

const list = (v: unknown): Handover[] => (Array.isArray(v) ? (v as Handover[]) : []);

export const TransferActions = {
  /** The shop's handovers; for its owner. Answers the access change to announce when the shop just left the owner. */
  async loadShop(shopId: string): Promise<string | null> {
    const had = get().shopTransfers?.live ?? null;
    set({ shopTransfersStatus: "loading" });
    try {
      const a = (await TransfersApi.list(shopId)) as Partial<ShopTransfers> | null;
      set({ shopTransfers: { live: a?.live ?? null, transfers: list(a?.transfers) }, shopTransfersStatus: "ready" });
      return null;
    } catch (e) {
      log.warn("Loading the shop's handovers failed", e);
      set({ shopTransfersStatus: "failed" });
      // The handover this screen showed went through: the shop is no longer the person's to hand over.
      return had?.status === "accepted" && e && (e as { code?: unknown }).code === "not_owner" ? ACCESS_CHANGED_COPY.noLongerOwner : null;
    }
  },

  /** The handovers offered to the person; answers the access change to announce when one has just completed. */
  async loadMine(): Promise<string | null> {
    const before = new Map(get().myTransfers.map((t) => [t.id, t.status]));
    set({ myTransfersStatus: "loading" });
    try {
      const a = (await TransfersApi.offered()) as { transfers?: unknown } | null;
      const mine = list(a?.transfers);
      set({ myTransfers: mine, myTransfersStatus: "ready" });
      const completed = mine.some((t) => t.status === "completed" && before.has(t.id) && before.get(t.id) !== "completed");
      return completed ? ACCESS_CHANGED_COPY.nowOwner : null;
    } catch (e) {
      log.warn("Loading the handovers offered to you failed", e);
      set({ myTransfersStatus: "failed" });
      return null;
    }
  },

  /**
   * The shop's start-up data says the person no longer owns it: when this screen last showed its
   * handover accepted, that handover went through; answers the access change to announce, once.
   */
  ownerGone(shopId: string): string | null {
    const live = get().shopTransfers?.live ?? null;
    if (live?.status !== "accepted" || (live.shop_id !== undefined && live.shop_id !== shopId)) return null;
    set({ shopTransfers: null, shopTransfersStatus: "idle" });
    return ACCESS_CHANGED_COPY.noLongerOwner;
  },

  pick(userId: string | null): void {
    set({ pickedUserId: userId, error: null });
  },

  /** Offers the shop to the picked person; needs a picked person who works in the shop and the code. */
  async start(shopId: string, people: ReadonlyArray<{ id: string; name: string }>): Promise<ActionResult | null> {
    const s = get();
    if (s.isSubmitting) return null;
    if (people.length === 0) {
      set({ error: HANDOVER_COPY.nobody });
      return null;
    }
    const person = people.find((p) => p.id === s.pickedUserId);
    if (!person) {
      set({ error: OWNERSHIP_ERROR_COPY.transfer_not_member! });
      return null;
    }
    const code = OwnershipCodeActions.takeCode();
    if (code === null) return null;
    set({ isSubmitting: true, error: null });
    try {
      const live = (await TransfersApi.start(shopId, person.id, code)) as Handover;
      const had = get().shopTransfers?.transfers ?? [];
      OwnershipCodeActions.resetForm();
      set({ shopTransfers: { live, transfers: [live, ...had.filter((t) => t.id !== live.id)] }, shopTransfersStatus: "ready" });
      return { ok: true, text: HANDOVER_COPY.offerSent(live.to_name || person.name) };
    } catch (e) {
      OwnershipCodeActions.fail(e);
      return null;
    }
  },

  /** Stops the shop's handover (asked for first by the screen); one at a time. */
  async stop(shopId: string, transferId: string): Promise<ActionResult | null> {
    if (get().busyTransferId !== null) return null;
    set({ busyTransferId: transferId });
    try {
      await TransfersApi.stop(shopId, transferId);
      await TransferActions.loadShop(shopId);
      return { ok: true, text: HANDOVER_COPY.stopped };
    } catch (e) {
      log.warn("Stopping the handover failed", e);
      return { ok: false, text: HANDOVER_COPY.stopFailed };
    } finally {
      set({ busyTransferId: null });
    }
  },

  /** Accepts an offer with the e-mailed code. */
  async accept(transferId: string): Promise<ActionResult | null> {
    if (get().busyTransferId !== null) return null;
    const code = OwnershipCodeActions.takeCode();
    if (code === null) return null;
    set({ busyTransferId: transferId, isSubmitting: true, error: null });
    try {
      await TransfersApi.accept(transferId, code);
      OwnershipCodeActions.resetForm();
      await TransferActions.loadMine();
      return { ok: true, text: HANDOVER_COPY.accepted };
    } catch (e) {
      OwnershipCodeActions.fail(e);
      return null;
    } finally {
      set({ busyTransferId: null, isSubmitting: false });
    }
  },

  async decline(transferId: string): Promise<ActionResult | null> {
    if (get().busyTransferId !== null) return null;
    set({ busyTransferId: transferId });
    try {
      await TransfersApi.decline(transferId);
      await TransferActions.loadMine();
      return { ok: true, text: HANDOVER_COPY.declined };
    } catch (e) {
      log.warn("Declining the offer failed", e);
      return { ok: false, text: HANDOVER_COPY.declineFailed };
    } finally {
      set({ busyTransferId: null });
    }
  },
};
