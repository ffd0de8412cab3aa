// The wallet's REST calls. Nothing of the wallet is kept in the till's database: every screen reads
// the server. Page thread only; stateless.
import { ApiClient, type RequestOptions } from "../api/client";
import { queryOf } from "../api/endpoints";
import type { Bank, PayoutMethod, PayoutTransfer } from "./payoutAccountRules";
import type { PayoutStatus, WalletTx } from "./walletTexts";

const enc = encodeURIComponent;
const walletOf = (shopId: string) => `/v1/shops/${enc(shopId)}/wallet`;

export interface WalletSummary {
  shopId: string;
  availableBalance: number;
  pendingBalance: number;
  lifetimeEarned: number;
  updatedAt?: string | null;
  nearestEligibleAt?: string | null;
  payoutEnabled?: boolean | null;
  primaryPayoutMethod?: {
    id: string;
    bankName: string;
    accountLast4: string;
    accountName: string;
    nameMatchStatus?: string | null;
  } | null;
}

export interface Page<T> {
  data: T[];
  has_more: boolean;
  /** The cursor of the next page, when the server names one; otherwise the last row's id. */
  next_cursor?: string | null;
}

export interface TxQuery {
  cursor?: string | null;
  type?: string | null;
  startDate?: string | null;
  endDate?: string | null;
}

export interface PayoutStatement {
  id: string;
  number: string | number;
  lines: Array<{ label: string; amount_kobo: number }>;
  net_kobo: number;
  orders: Array<{ order_number: number | string; fee_kobo: number; net_kobo: number }>;
}

export const WALLET_TX_LIMIT = 20;

const get = <T>(path: string) => ApiClient.request<T>(path);
const send = <T>(method: string, path: string, body?: unknown, o: RequestOptions = {}) =>
  ApiClient.request<T>(path, { ...o, method, body });

export const WalletApi = {
  summary: (shopId: string) => get<WalletSummary>(walletOf(shopId)),
  transactions: (shopId: string, q: TxQuery) =>
    get<Page<WalletTx>>(
      `${walletOf(shopId)}/transactions${queryOf({
        limit: String(WALLET_TX_LIMIT), cursor: q.cursor, start_date: q.startDate, end_date: q.endDate, type: q.type,
      })}`,
    ),
  payoutStatus: (shopId: string) => get<PayoutStatus>(`${walletOf(shopId)}/payout-status`),
  askEarly: (shopId: string, note: string) => send<{ id: string; requested_at?: string }>("POST", `${walletOf(shopId)}/early-payout`, { note }),
  withdrawEarly: (shopId: string, requestId: string) => send<unknown>("DELETE", `${walletOf(shopId)}/early-payout/${enc(requestId)}`),
  statement: (shopId: string, payoutId: string) => get<PayoutStatement | null>(`${walletOf(shopId)}/payouts/${enc(payoutId)}`),

  banks: () => get<{ data: Bank[] }>("/v1/wallet/banks"),
  resolveBank: (shopId: string, accountNumber: string, bankCode: string) =>
    get<{ account_name: string; name_match_status: string }>(
      `${walletOf(shopId)}/resolve-bank${queryOf({ account_number: accountNumber, bank_code: bankCode })}`,
    ),
  methods: (shopId: string) => get<{ data: PayoutMethod[] }>(`${walletOf(shopId)}/payout-methods`),
  addMethod: (shopId: string, body: { bank_code: string; account_number: string; bank_name: string }) =>
    send<PayoutMethod>("POST", `${walletOf(shopId)}/payout-methods`, body),
  makePrimary: (shopId: string, id: string) => send<unknown>("PATCH", `${walletOf(shopId)}/payout-methods/${enc(id)}/primary`),
  removeMethod: (shopId: string, id: string) => send<unknown>("DELETE", `${walletOf(shopId)}/payout-methods/${enc(id)}`),
  payouts: (shopId: string, cursor: string | null) =>
    get<Page<PayoutTransfer>>(`${walletOf(shopId)}/payouts${queryOf({ limit: String(WALLET_TX_LIMIT), cursor })}`),
};

/** The next page's cursor: the server's, else the last row's id. */
export function nextCursor<T extends { id: string }>(page: Page<T>): string | null {
  if (!page.has_more) return null;
  return page.next_cursor ?? page.data[page.data.length - 1]?.id ?? null;
}
