// The backend's requests between staff. Page thread only; nothing kept.
import { ApiClient } from "../api/client";
import { readAsk, readHold, type Ask, type AskBox, type AskHold, type AskPerson } from "./askRules";

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/asks`;
const one = (shopId: string, id: string) => `${base(shopId)}/${encodeURIComponent(id)}`;
const list = <T>(v: unknown, read: (x: unknown) => T | null): T[] => (Array.isArray(v) ? v.map(read).filter((x): x is T => x !== null) : []);
const people = (v: unknown): AskPerson[] =>
  list(v, (p) => (typeof p === "object" && p !== null && typeof (p as AskPerson).id === "string" ? { id: (p as AskPerson).id, name: String((p as AskPerson).name ?? "") } : null));

async function answer(p: Promise<{ ask?: unknown } | null>): Promise<Ask> {
  const a = readAsk((await p)?.ask);
  if (!a) throw new Error("The server's answer has no request");
  return a;
}

export interface HistoryAnswer {
  asks: Ask[];
  next: string | null;
  people: AskPerson[];
  canSeeShop: boolean;
}

export const AsksApi = {
  async box(shopId: string, box: AskBox): Promise<{ asks: Ask[]; waitingOnMe: number }> {
    const r = await ApiClient.request<{ asks?: unknown; waitingOnMe?: unknown } | null>(`${base(shopId)}?box=${box}`);
    return { asks: list(r?.asks, readAsk), waitingOnMe: typeof r?.waitingOnMe === "number" ? r.waitingOnMe : 0 };
  },
  async people(shopId: string, kind: string): Promise<AskPerson[]> {
    return people((await ApiClient.request<{ people?: unknown } | null>(`${base(shopId)}/people?kind=${encodeURIComponent(kind)}`))?.people);
  },
  async holds(shopId: string): Promise<AskHold[]> {
    return list((await ApiClient.request<{ holds?: unknown } | null>(`${base(shopId)}/holds`))?.holds, readHold);
  },
  create: (shopId: string, body: Record<string, unknown>) => answer(ApiClient.request(base(shopId), { method: "POST", body })),
  get: (shopId: string, id: string) => answer(ApiClient.request(one(shopId, id))),
  reply: (shopId: string, id: string, body: string) => answer(ApiClient.request(`${one(shopId, id)}/messages`, { method: "POST", body: { body } })),
  act: (shopId: string, id: string, action: "done" | "close" | "keep" | "decline" | "approve", body: Record<string, unknown> = {}) =>
    answer(ApiClient.request(`${one(shopId, id)}/${action}`, { method: "POST", body })),
  async history(shopId: string, query: Record<string, string>): Promise<HistoryAnswer> {
    const q = new URLSearchParams(query).toString();
    const r = await ApiClient.request<Record<string, unknown> | null>(`${base(shopId)}/history${q ? "?" + q : ""}`);
    return { asks: list(r?.asks, readAsk), next: typeof r?.next === "string" ? r.next : null, people: people(r?.people), canSeeShop: r?.canSeeShop === true };
  },
};
