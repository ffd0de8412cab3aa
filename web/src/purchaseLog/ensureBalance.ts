// Money leaving the shop's accounts must be there: each account's local balance (from the balance
// table the triggers keep) has to cover what is paid from it, within half a cent. A stand-in kept
// here until the buying package's own check is in; same name and signature.
import { AppError } from "../api/errors";
import type { HostDbAdapter } from "../db/host";
import { SQLite } from "../db/registry";
import { roundMoney } from "../selling/money";

const LOCALE_NUMBER = new Intl.NumberFormat("en-NG", { maximumFractionDigits: 2 });
const naira = (n: number) => (n < 0 ? `-₦${LOCALE_NUMBER.format(-n)}` : `₦${LOCALE_NUMBER.format(n)}`);

export interface AccountPayment {
  methodId: string;
  amount: number;
}

export const EnsureBalance = {
  /** Refuses with `INSUFFICIENT_BALANCE` naming the first account that cannot cover its share. */
  async covers(shopId: string, payments: readonly AccountPayment[], db: HostDbAdapter = SQLite.getLocalStore().db): Promise<void> {
    const perAccount = new Map<string, number>();
    for (const p of payments) if (p.amount > 0) perAccount.set(p.methodId, (perAccount.get(p.methodId) ?? 0) + p.amount);
    for (const [methodId, amount] of perAccount) {
      const rows = await db.query(
        `SELECT (SELECT COALESCE(SUM(balance), 0) FROM transaction_balance_lc WHERE shop_id = ? AND payment_method_id = ?) AS balance,
                (SELECT name FROM shop_payment_methods WHERE id = ? AND shop_id = ?) AS name`,
        [shopId, methodId, methodId, shopId],
      );
      const balance = roundMoney(Number(rows[0]?.balance ?? 0));
      if (amount - balance > 0.005) {
        const name = rows[0]?.name ? String(rows[0].name) : "this account";
        throw new AppError(`Not enough money in ${name}. It has ${naira(balance)}; this needs ${naira(roundMoney(amount))}.`, "INSUFFICIENT_BALANCE");
      }
    }
  },
};
