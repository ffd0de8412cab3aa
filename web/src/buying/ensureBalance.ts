// Whether the shop's payment accounts hold the money a purchase, an expense or a supplier payment
// takes out of them, from the till's own running balances. Page thread only; stateless. A payment may
// exceed its account by half a cent, which rounding of the stored balance can hide, and no more.
import { AppError } from "../api/errors";
import { HostDbAdapter } from "../db/host";
import { Helpers, roundMoney } from "../selling/money";

export interface AccountPayment {
  methodId: string;
  amount: number;
}

export interface AccountShortfall {
  name: string | null;
  balance: number;
  amount: number;
}

/** The amount in the shop's currency as every screen writes money: "₦1,234.50", "₦5", "−₦20.13". */
export function accountMoney(n: number): string {
  return Helpers.currencyFormat(roundMoney(n));
}

export function shortfallText(s: AccountShortfall): string {
  return `Not enough money in ${s.name || "this account"}. It has ${accountMoney(s.balance)}; this needs ${accountMoney(s.amount)}.`;
}

/** Amounts above 0, summed per account, in the order the accounts first appear. */
export function perAccount(payments: readonly AccountPayment[]): Map<string, number> {
  const sums = new Map<string, number>();
  for (const p of payments) {
    const amount = Number(p.amount) || 0;
    if (!p.methodId || amount <= 0) continue;
    sums.set(p.methodId, (sums.get(p.methodId) ?? 0) + amount);
  }
  return sums;
}

/** Whether `amount` is more than half a cent above `balance`; counted in tenths of a cent, so 0.005 is not. */
export function exceeds(amount: number, balance: number): boolean {
  return Math.round(amount * 1000) - Math.round(balance * 1000) > 5;
}

export const EnsureBalance = {
  /** Refuses with `INSUFFICIENT_BALANCE` when any account's payments exceed what it holds. */
  async covers(shopId: string, payments: readonly AccountPayment[], db: Pick<HostDbAdapter, "query"> = new HostDbAdapter()): Promise<void> {
    for (const [methodId, amount] of perAccount(payments)) {
      const rows = await db.query(
        `SELECT (SELECT COALESCE(SUM(balance), 0) FROM transaction_balance_lc WHERE shop_id = ? AND payment_method_id = ?) AS balance,
                (SELECT name FROM shop_payment_methods WHERE id = ?) AS name`,
        [shopId, methodId, methodId],
      );
      const balance = roundMoney(Number(rows[0]?.balance ?? 0));
      if (exceeds(amount, balance)) {
        const name = typeof rows[0]?.name === "string" ? rows[0].name : null;
        throw new AppError(shortfallText({ name, balance, amount }), "INSUFFICIENT_BALANCE");
      }
    }
  },
};
