// Changes to a recorded sale. Edits, deletions and line notes are made by the server only: they are
// refused while this till still has rows to send, so the server never changes a sale it has not
// received, and no local row changes before the server has accepted them (the change feed brings
// them). A later deposit is recorded locally, like the sale itself; one on a sale the till does not
// hold, or in a browser, which has no local database, goes to the server. Page thread only; one change per sale at a time (`SingleFlight`).
import { ApiClient } from "../api/client";
import { ApiError, AppError, PlainError, failedBecause } from "../api/errors";
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { LocalServerPatch } from "../db/repo/localServerPatch";
import { ServerFirst } from "../db/repo/serverFirst";
import { SingleFlight } from "../db/repo/singleFlight";
import { log } from "../log";
import { LineNote } from "../selling/cartLine";
import { roundMoney } from "../selling/money";
import { SaleWriters } from "../selling/recordWriters";
import { heldHere } from "./saleChangeData";
import { SaleChangeEvents } from "./saleChangeEvents";
import { deleteSaleBody, depositRefusal, editSaleBody, outstandingOf, SALE_EDIT_TEXTS, type SaleDeleteRequest, type SaleEditRequest } from "./saleEditRules";

type Json = Record<string, unknown>;

const salePath = (shopId: string, saleId: string) => `/v1/shops/${encodeURIComponent(shopId)}/sales/${encodeURIComponent(saleId)}`;
const NOTE_NOT_SYNCED = "This sale hasn't reached the server yet. Connect to the internet, let it sync, then try again.";

/** A refused or unsent server call in the words of the operation. */
function serverFailure(prefix: string, offlineText: string, cause: unknown): AppError {
  if (cause instanceof AppError) return cause;
  if (PlainError.isOffline(cause)) return new AppError(offlineText, "DB_ERROR", cause);
  return failedBecause(prefix, "DB_ERROR", cause);
}

/** The server's bracket: push what is unsent, refuse if anything still is, then ask; the pull follows. */
async function serverFirst<T>(shopId: string, saleId: string, kind: "edit" | "delete", send: () => Promise<T>): Promise<T> {
  await ServerFirst.before(shopId);
  await ServerFirst.ensureSynced(shopId);
  const answer = await send();
  // The panel closes now; the sale's rows arrive with the pull that follows.
  void ServerFirst.after(() => SaleChangeEvents.emit({ kind: "synced", saleId }));
  SaleChangeEvents.emit({ kind, saleId });
  return answer;
}

export interface SaleEditAnswer {
  sale: Json | null;
  items: Json[];
  refund: Json | null;
}

export interface DepositRequest {
  p_shop_id: string;
  p_sale_id: string;
  p_user_id: string;
  amount: number;
  payment_method_id: string;
  payment_method_type_id: string;
}

export interface DepositSeams {
  newId(): string;
}

const DEFAULT_SEAMS: DepositSeams = { newId: () => crypto.randomUUID() };

async function addDeposit(r: DepositRequest, seams: DepositSeams): Promise<void> {
  const store = SQLite.getLocalStore();
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "sales", action: "UPDATE", shopId: r.p_shop_id, userId: r.p_user_id }, store.db);
  const rows = await store.db.query(
    "SELECT total_price, tax_amount, discount, deposit FROM sales WHERE id = ? AND shop_id = ? AND deleted_at IS NULL",
    [r.p_sale_id, r.p_shop_id],
  );
  const sale = rows[0];
  if (!sale) throw new AppError("Sale not found", "DB_ERROR");
  const num = (v: unknown) => Number(v ?? 0) || 0;
  const refusal = depositRefusal(r.amount, outstandingOf({ total_price: num(sale.total_price), tax_amount: num(sale.tax_amount), discount: num(sale.discount), deposit: num(sale.deposit) }));
  if (refusal) throw new AppError(refusal, "VALIDATION_ERROR");
  const amount = roundMoney(r.amount);
  try {
    await store.transaction(async (w) => {
      await SaleWriters.updateDeposit(w, r.p_shop_id, r.p_sale_id, roundMoney(num(sale.deposit) + amount), r.p_user_id);
      await SaleWriters.createTransactions(w, r.p_shop_id, [{
        id: seams.newId(), shop_id: r.p_shop_id, amount, type: "sale", payment_method_id: r.payment_method_id,
        payment_method_type_id: r.payment_method_type_id, sales_id: r.p_sale_id, note: "deposit payment", created_by: r.p_user_id,
      }]);
    });
  } catch (e) {
    log.error("Error adding deposit", e);
    throw failedBecause("Error adding deposit", "DB_ERROR", e);
  }
}

async function addDepositRemote(r: DepositRequest): Promise<void> {
  try {
    await ApiClient.request(`${salePath(r.p_shop_id, r.p_sale_id)}/deposit`, {
      method: "POST",
      body: { amount: roundMoney(r.amount), payment_method_id: r.payment_method_id, payment_method_type_id: r.payment_method_type_id },
    });
  } catch (e) {
    // The server's own checks read as the till's: a refused amount is the person's to correct.
    if (ApiError.hasStatus(e, 400)) throw new AppError((e as Error).message, "VALIDATION_ERROR", e);
    throw serverFailure("Error adding deposit: ", "Error adding deposit: this needs an internet connection.", e);
  }
}

export const SaleChangesRepo = {
  edit(p: SaleEditRequest): Promise<SaleEditAnswer> {
    return SingleFlight.run(`sale:${p.p_sale_id}`, "edit", () =>
      serverFirst(p.p_shop_id, p.p_sale_id, "edit", async () => {
        try {
          const a = await ApiClient.request<Json | null>(`${salePath(p.p_shop_id, p.p_sale_id)}/edit`, { method: "POST", body: editSaleBody(p) });
          return { sale: (a?.sale as Json) ?? null, items: Array.isArray(a?.items) ? (a.items as Json[]) : [], refund: (a?.refund as Json) ?? null };
        } catch (e) {
          throw serverFailure("Error editing sale: ", "Error editing sale: this needs an internet connection.", e);
        }
      }),
    );
  },

  delete(shopId: string, saleId: string, body: SaleDeleteRequest): Promise<void> {
    return SingleFlight.run(`sale:${saleId}`, "delete", () =>
      serverFirst(shopId, saleId, "delete", async () => {
        try {
          await ApiClient.request(salePath(shopId, saleId), { method: "DELETE", body: deleteSaleBody(body) });
        } catch (e) {
          throw serverFailure("Error deleting sale: ", "Deleting a sale needs an internet connection.", e);
        }
      }),
    );
  },

  addDeposit(r: DepositRequest, seams: DepositSeams = DEFAULT_SEAMS): Promise<void> {
    return SingleFlight.run(`sale:${r.p_sale_id}`, "addDeposit", async () => {
      if (isWebRuntime() || !(await heldHere(SQLite.getLocalStore().db, r.p_shop_id, r.p_sale_id))) await addDepositRemote(r);
      else await addDeposit(r, seams);
      SaleChangeEvents.emit({ kind: "deposit", saleId: r.p_sale_id });
    });
  },
};

export const SaleLineNoteRepo = {
  /** The line as the server now holds it; null or blank removes the note. */
  set(shopId: string, saleId: string, soldItemId: string, note: string | null): Promise<Json> {
    return SingleFlight.run(`sale:${saleId}`, `note:${soldItemId}`, async () => {
      await ServerFirst.ensureSynced(shopId, NOTE_NOT_SYNCED);
      let item: Json;
      try {
        const a = await ApiClient.request<{ item?: Json } | null>(`${salePath(shopId, saleId)}/items/${encodeURIComponent(soldItemId)}/note`, {
          method: "PATCH",
          body: { line_note: LineNote.clean(note) },
        });
        if (!a?.item) throw new Error("the server's answer has no line");
        item = a.item;
      } catch (e) {
        throw serverFailure("Couldn't save the note: ", "Couldn't save the note: this needs an internet connection.", e);
      }
      // The server has it; the local copy follows at once, and the change feed confirms it later.
      await LocalServerPatch.apply("sold_items", [item]).catch((e) => log.warn("SaleLineNoteRepo: local copy not updated", e));
      return item;
    });
  },
};

const LOCAL_BALANCES_SQL = `
SELECT si.id AS id, b.quantity AS quantity
FROM sold_items si
JOIN sales s ON s.id = si.sales_id
LEFT JOIN stock_balance_lc b ON b.shop_id = si.shop_id AND b.item_id = si.item_id
  AND COALESCE(b.option_id, '') = COALESCE(si.option_id, '') AND b.location_id = s.sales_location_id
WHERE si.sales_id = ? AND si.shop_id = ? AND si.deleted_at IS NULL`;

export const SaleStockBalancesRepo = {
  /** Stock left at the sale's location per sold line: the till's own balances, else the server's. */
  async get(shopId: string, saleId: string, db: HostDbAdapter = SQLite.getLocalStore().db): Promise<Record<string, number>> {
    const rows = await db.query(LOCAL_BALANCES_SQL, [saleId, shopId]);
    if (rows.some((r) => r.quantity !== null && r.quantity !== undefined)) {
      return Object.fromEntries(rows.map((r) => [String(r.id), Number(r.quantity ?? 0)]));
    }
    try {
      const a = await ApiClient.request<{ balances?: Record<string, unknown> } | null>(`${salePath(shopId, saleId)}/stock-balances`);
      return Object.fromEntries(Object.entries(a?.balances ?? {}).map(([k, v]) => [k, Number(v) || 0]));
    } catch (e) {
      throw failedBecause(SALE_EDIT_TEXTS.fetchBalances, "DB_ERROR", e);
    }
  },
};
