// The backend's shift handovers and the seller's own drawer counts. Page thread only; nothing kept.
import { ApiClient } from "../api/client";

const shop = (id: string) => `/v1/shops/${encodeURIComponent(id)}`;

/** What a seller leaves for the next person: the shift's figures and a note. */
export interface HandoverBody {
  salesCount: number;
  salesTotal: number;
  collectedTotal: number;
  methods: { name: string; amount: number }[];
  openAsks: number;
  heldCarts: number;
  note: string;
  from: string;
}

/** A handover waiting for the person at the till. */
export interface ReceivedHandover extends Omit<HandoverBody, "from"> {
  id: string;
  authorId: string;
  authorName: string;
  at: string;
  from: string | null;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const str = (v: unknown): string => (typeof v === "string" ? v : "");

/** The server's handover as the screens read it; missing figures are 0 and missing methods none. */
export function readHandover(v: unknown): ReceivedHandover | null {
  if (typeof v !== "object" || v === null) return null;
  const h = v as Record<string, unknown>;
  if (typeof h.id !== "string" || h.id === "") return null;
  const methods = Array.isArray(h.methods) ? h.methods : [];
  return {
    id: h.id,
    authorId: str(h.authorId),
    authorName: str(h.authorName),
    at: str(h.at),
    note: str(h.note),
    salesCount: num(h.salesCount),
    salesTotal: num(h.salesTotal),
    collectedTotal: num(h.collectedTotal),
    methods: methods
      .filter((m): m is Record<string, unknown> => typeof m === "object" && m !== null)
      .map((m) => ({ name: str(m.name), amount: num(m.amount) })),
    openAsks: num(h.openAsks),
    heldCarts: num(h.heldCarts),
    from: typeof h.from === "string" ? h.from : null,
  };
}

export const HandoversApi = {
  leave: (shopId: string, body: HandoverBody) => ApiClient.request<unknown>(`${shop(shopId)}/handovers`, { method: "POST", body }),
  async waiting(shopId: string): Promise<ReceivedHandover | null> {
    const answer = await ApiClient.request<{ handover?: unknown } | null>(`${shop(shopId)}/handovers/waiting`);
    return readHandover(answer?.handover);
  },
  seen: (shopId: string, handoverId: string) =>
    ApiClient.request<unknown>(`${shop(shopId)}/handovers/${encodeURIComponent(handoverId)}/seen`, { method: "POST", body: {} }),
};

/** Drawer counts: no screen makes one yet, so nothing is shown or hidden by them. */
export const CASH_COUNT_ENABLED = false;

export const CashCountsApi = {
  mine: (shopId: string, from: string) =>
    ApiClient.request<unknown>(`${shop(shopId)}/cash-counts/mine?from=${encodeURIComponent(from)}`),
};
