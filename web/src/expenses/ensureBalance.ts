// The account check made before money leaves a payment account: what the till's own balance table
// says the account holds must cover what is paid from it. A small copy kept here until the purchase
// screen's shared check (same name and signature) is on main; then this file goes and the import
// points there.
import { AppError } from "../api/errors";
import type { HostDb } from "../db/host";
import { SQLite } from "../db/registry";

export interface AccountPayment {
  paymentMethodId: string;
  amount: number;
}

const TOLERANCE = 0.005;
const cents = (n: number) => Math.round(n * 100) / 100;

/** "₦1,234.5": the en-NG number with at most two decimals, a minus sign before "₦" when negative. */
export function nairaText(n: number): string {
  const body = Math.abs(n).toLocaleString("en-NG", { maximumFractionDigits: 2 });
  return `${n < 0 ? "-" : ""}₦${body}`;
}

export const EnsureBalance = {
  /**
   * Refuses with INSUFFICIENT_BALANCE when the payments taken from an account exceed its balance by
   * more than half a cent. Payments are summed per account first.
   */
  async covers(shopId: string, payments: readonly AccountPayment[], db?: HostDb): Promise<void> {
    const byAccount = new Map<string, number>();
    for (const p of payments) byAccount.set(p.paymentMethodId, (byAccount.get(p.paymentMethodId) ?? 0) + p.amount);
    const conn = db ?? (await SQLite.getDb());
    for (const [accountId, amount] of byAccount) {
      const row = await conn.queryOne(
        `SELECT (SELECT SUM(balance) FROM transaction_balance_lc WHERE shop_id = :shop AND payment_method_id = :id) AS balance,
           (SELECT name FROM shop_payment_methods WHERE id = :id) AS name`,
        { shop: shopId, id: accountId },
      );
      const balance = cents(Number(row?.balance) || 0);
      if (amount - balance > TOLERANCE) {
        const name = typeof row?.name === "string" && row.name.trim() !== "" ? row.name : "this account";
        throw new AppError(`Not enough money in ${name}. It has ${nairaText(balance)}; this needs ${nairaText(amount)}.`, "INSUFFICIENT_BALANCE");
      }
    }
  },
};
