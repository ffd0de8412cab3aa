// Whether the payment accounts hold what is about to be paid out of them, from the till's own running
// balances. Page thread only; stateless. Stands in for the buying module's shared check of the same
// name and signature until that one lands; then this file goes and its callers import that one.
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { roundMoney } from "../selling/money";

export interface BalancePayment {
  paymentMethodId: string;
  amount: number;
}

/** "₦" and the amount with at most 2 decimals, the minus sign before "₦". */
export function nairaText(v: number): string {
  const n = roundMoney(v);
  const body = Math.abs(n).toLocaleString("en-NG", { maximumFractionDigits: 2 });
  return `${n < 0 ? "-" : ""}₦${body}`;
}

// Half a cent: a balance read back from summed REAL columns may sit a hair under the amount.
const SLACK = 0.005;

export const EnsureBalance = {
  /** Refuses with INSUFFICIENT_BALANCE the first account whose balance does not cover its payments. */
  async covers(shopId: string, payments: readonly BalancePayment[]): Promise<void> {
    const per = new Map<string, number>();
    for (const p of payments) per.set(p.paymentMethodId, (per.get(p.paymentMethodId) ?? 0) + p.amount);
    const db = await SQLite.getDb();
    for (const [methodId, amount] of per) {
      const r = await db.queryOne(
        `SELECT (SELECT COALESCE(SUM(balance), 0) FROM transaction_balance_lc WHERE shop_id = :shop AND payment_method_id = :method) AS balance,
                (SELECT name FROM shop_payment_methods WHERE id = :method) AS name`,
        { shop: shopId, method: methodId },
      );
      const balance = roundMoney(Number(r?.balance ?? 0));
      const need = roundMoney(amount);
      if (need - balance > SLACK) {
        const name = typeof r?.name === "string" && r.name.trim() ? r.name : "this account";
        throw new AppError(`Not enough money in ${name}. It has ${nairaText(balance)}; this needs ${nairaText(need)}.`, "INSUFFICIENT_BALANCE");
      }
    }
  },
};
