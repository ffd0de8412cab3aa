// Transfers, their edits and deletions, all made by the server: it moves the batches and writes the
// transfer, its items and the ledger rows, which reach this device through sync. Nothing is written
// locally, so a failure leaves the shop database untouched. Each is refused while this device still
// has rows to send, so the server moves stock it already knows about. One submission per shop and
// one change per transfer at a time (`SingleFlight`). A transfer whose answer was lost is settled
// before another of the same shop is sent: the server may have made it. Page thread only.
import { ApiClient } from "../api/client";
import { ApiError, AppError, PlainError, failedBecause } from "../api/errors";
import { NOT_SYNCED_TEXT, ServerFirst } from "../db/repo/serverFirst";
import { SingleFlight } from "../db/repo/singleFlight";
import { PendingWrites } from "../sync/pendingWrites";
import { TransferRetryIds } from "./transferRetryIds";
import { TRANSFER_TEXTS, transferContentKey, transferRefusal, type TransferEditRequest, type TransferParams } from "./transferRules";

type Json = Record<string, unknown>;

export interface TransferAnswer {
  transfer: Json | null;
  items: Json[];
  /** The server already held this transfer id: nothing moved this time. */
  replayed: boolean;
  /**
   * The id of an earlier transfer of other content whose answer was lost and which the server had
   * made: nothing was sent this time.
   */
  earlierMade: string | null;
}

const transfersPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/transfers`;
const transferPath = (shopId: string, id: string) => `${transfersPath(shopId)}/${encodeURIComponent(id)}`;

function failure(prefix: string, offlineText: string, offlineCode: string, cause: unknown): AppError {
  if (cause instanceof AppError) return cause;
  if (PlainError.isOffline(cause)) return new AppError(offlineText, offlineCode, cause);
  return failedBecause(prefix, "DB_ERROR", cause);
}

async function ensureNothingUnsent(shopId: string): Promise<void> {
  if (await PendingWrites.has(shopId)) throw new AppError(NOT_SYNCED_TEXT, "NOT_SYNCED");
}

function answerOf(a: Json | null): TransferAnswer {
  return { transfer: (a?.transfer as Json) ?? null, items: Array.isArray(a?.items) ? (a.items as Json[]) : [], replayed: a?.replayed === true, earlierMade: null };
}

/**
 * Asks the server about each transfer of the shop kept under content other than `key` (the person
 * changed it after a lost answer) and forgets it once answered: not found, it never went through;
 * found, it did, and its id is answered so nothing more is sent. Unanswered, it stays kept.
 */
async function settleEarlier(shopId: string, key: string): Promise<string | null> {
  for (const kept of TransferRetryIds.others(key)) {
    let made = true;
    try {
      await ApiClient.request<Json | null>(transferPath(shopId, kept.id));
    } catch (e) {
      if (!ApiError.hasStatus(e, 404)) throw failure(TRANSFER_TEXTS.serverPrefix, TRANSFER_TEXTS.offline, "OFFLINE", e);
      made = false;
    }
    TransferRetryIds.forget(kept.key);
    // Any further kept one is asked about at the next submission, after the person has read this.
    if (made) return kept.id;
  }
  return null;
}

export interface TransferSeams {
  newId(): string;
}

const DEFAULT_SEAMS: TransferSeams = { newId: () => crypto.randomUUID() };

export const TransfersMutations = {
  add(p: TransferParams, seams: TransferSeams = DEFAULT_SEAMS): Promise<TransferAnswer> {
    return SingleFlight.run(`transfers:${p.p_shop_id}`, "add", async () => {
      const refusal = transferRefusal(p);
      if (refusal) throw new AppError(refusal, "VALIDATION_ERROR");
      await ensureNothingUnsent(p.p_shop_id);
      const key = transferContentKey(p);
      const earlierMade = await settleEarlier(p.p_shop_id, key);
      if (earlierMade) {
        void ServerFirst.after();
        return { transfer: null, items: [], replayed: false, earlierMade };
      }
      const id = TransferRetryIds.take(key, seams.newId);
      let answer: TransferAnswer;
      try {
        answer = answerOf(
          await ApiClient.request<Json | null>(transfersPath(p.p_shop_id), {
            method: "POST",
            body: {
              id, old_location_id: p.p_old_location_id, new_location_id: p.p_new_location_id,
              items: p.p_items.map((i) => ({ product_id: i.product_id, option_id: i.option_id, quantity: i.quantity, cost_price: i.cost_price })),
            },
          }),
        );
      } catch (e) {
        throw failure(TRANSFER_TEXTS.serverPrefix, TRANSFER_TEXTS.offline, "OFFLINE", e);
      }
      TransferRetryIds.forget(key);
      void ServerFirst.after();
      return answer;
    });
  },

  edit(r: TransferEditRequest): Promise<TransferAnswer> {
    return SingleFlight.run(`transfer:${r.p_transfer_id}`, "edit", async () => {
      await ensureNothingUnsent(r.p_shop_id);
      let answer: TransferAnswer;
      try {
        answer = answerOf(await ApiClient.request<Json | null>(transferPath(r.p_shop_id, r.p_transfer_id), { method: "PATCH", body: { items: r.p_items } }));
      } catch (e) {
        throw failure(TRANSFER_TEXTS.editPrefix, TRANSFER_TEXTS.editOffline, "DB_ERROR", e);
      }
      void ServerFirst.after();
      return answer;
    });
  },

  delete(shopId: string, transferId: string): Promise<void> {
    return SingleFlight.run(`transfer:${transferId}`, "delete", async () => {
      await ensureNothingUnsent(shopId);
      try {
        await ApiClient.request(transferPath(shopId, transferId), { method: "DELETE" });
      } catch (e) {
        throw failure(TRANSFER_TEXTS.deletePrefix, TRANSFER_TEXTS.deleteOffline, "DB_ERROR", e);
      }
      void ServerFirst.after();
    });
  },
};
