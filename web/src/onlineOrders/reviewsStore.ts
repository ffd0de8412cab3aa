// Marketplace reviews as the reviews screen holds them: the filter's pages, the summary and the reply
// being written. Thread rule: the page's single thread. Lifetime: one store for the page, reset on
// sign-out and shop switch. Answers for another filter or shop are dropped.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { registerStoreReset } from "../state/resets";
import { checkReply, replyFailureText, summaryAfterReply, type Review, type ReviewFilter, type ReviewSummary } from "./reviewRules";

export interface ReviewsState {
  shopId: string | null;
  filter: ReviewFilter;
  reviews: Review[];
  summary: ReviewSummary | null;
  next: string | null;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
  editingId: string | null;
  draft: string;
  saving: boolean;
  saveError: string | null;
}

const initial = (): ReviewsState => ({
  shopId: null, filter: "all", reviews: [], summary: null, next: null, loading: false, loadingMore: false, error: null,
  editingId: null, draft: "", saving: false, saveError: null,
});

export const useReviewsStore = create<ReviewsState>(initial);
registerStoreReset(() => useReviewsStore.setState(initial()));
const get = () => useReviewsStore.getState();
const set = useReviewsStore.setState;

type Json = Record<string, unknown>;
const num = (v: unknown, d = 0) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/reviews`;

function readReview(v: unknown): Review | null {
  if (typeof v !== "object" || v === null) return null;
  const r = v as Json;
  if (typeof r.id !== "string") return null;
  const reply = typeof r.reply === "object" && r.reply !== null && typeof (r.reply as Json).text === "string" ? { text: (r.reply as Json).text as string } : null;
  return {
    id: r.id, kind: typeof r.kind === "string" ? r.kind : "product", itemName: typeof r.itemName === "string" ? r.itemName : null,
    orderNo: typeof r.orderNo === "number" ? r.orderNo : null, rating: Math.max(0, Math.min(5, Math.round(num(r.rating)))),
    reviewerName: typeof r.reviewerName === "string" ? r.reviewerName : "", text: typeof r.text === "string" ? r.text : null,
    secondText: typeof r.secondText === "string" ? r.secondText : null, createdAt: typeof r.createdAt === "string" ? r.createdAt : null, reply,
  };
}

function readSummary(v: unknown): ReviewSummary {
  const s = (typeof v === "object" && v !== null ? v : {}) as Json;
  return { count: num(s.count), average: typeof s.average === "number" ? s.average : null, unreplied: num(s.unreplied), unrepliedLow: num(s.unreplied_low) };
}

async function page(shopId: string, filter: ReviewFilter, cursor: string | null): Promise<{ reviews: Review[]; next: string | null }> {
  const q = new URLSearchParams();
  if (filter !== "all") q.set("filter", filter);
  if (cursor) q.set("cursor", cursor);
  const r = await ApiClient.request<Json | null>(`${base(shopId)}${q.size ? "?" + q : ""}`);
  const reviews = Array.isArray(r?.reviews) ? r.reviews.map(readReview).filter((x): x is Review => x !== null) : [];
  return { reviews, next: typeof r?.next === "string" ? r.next : null };
}

const current = (shopId: string, filter: ReviewFilter) => get().shopId === shopId && get().filter === filter;

export const ReviewsActions = {
  /** Loads a filter from its first page, with the summary; the list is cleared first. */
  async load(filter: ReviewFilter = get().filter): Promise<void> {
    const shopId = useShopStore.getState().shopId;
    if (!shopId) return;
    set({ shopId, filter, reviews: [], next: null, loading: true, error: null, editingId: null, draft: "", saveError: null });
    try {
      const [p, summary] = await Promise.all([page(shopId, filter, null), ApiClient.request<unknown>(`${base(shopId)}/summary`)]);
      if (!current(shopId, filter)) return;
      set({ reviews: p.reviews, next: p.next, summary: readSummary(summary), loading: false });
    } catch {
      if (current(shopId, filter)) set({ loading: false, error: "Couldn't load reviews." });
    }
  },

  async more(): Promise<void> {
    const { shopId, filter, next, loadingMore } = get();
    if (!shopId || !next || loadingMore) return;
    set({ loadingMore: true });
    try {
      const p = await page(shopId, filter, next);
      if (!current(shopId, filter)) return;
      const seen = new Set(get().reviews.map((r) => r.id));
      set((s) => ({ reviews: [...s.reviews, ...p.reviews.filter((r) => !seen.has(r.id))], next: p.next, loadingMore: false }));
    } catch {
      if (current(shopId, filter)) set({ loadingMore: false, error: "Couldn't load reviews." });
    }
  },

  edit(id: string | null): void {
    const r = get().reviews.find((x) => x.id === id);
    set({ editingId: id, draft: r?.reply?.text ?? "", saveError: null });
  },

  setDraft: (draft: string) => set({ draft, saveError: null }),

  /** Sends the reply being written; a bad reply is refused here, before any request. */
  async save(): Promise<boolean> {
    const { shopId, editingId, draft, reviews } = get();
    const r = reviews.find((x) => x.id === editingId);
    if (!shopId || !r) return false;
    const c = checkReply(draft);
    if (!c.ok) {
      set({ saveError: c.error });
      return false;
    }
    set({ saving: true, saveError: null });
    try {
      const a = await ApiClient.request<Json | null>(`${base(shopId)}/${encodeURIComponent(r.kind)}/${encodeURIComponent(r.id)}/reply`, { method: "PUT", body: { text: c.text } });
      const text = typeof a?.reply === "object" && a.reply !== null && typeof (a.reply as Json).text === "string" ? ((a.reply as Json).text as string) : c.text;
      ReviewsActions.applyReply(r, { text });
      set({ saving: false, editingId: null, draft: "" });
      return true;
    } catch (e) {
      set({ saving: false, saveError: replyFailureText(ApiError.is(e) ? (e as ApiError).status : null) });
      return false;
    }
  },

  async remove(): Promise<boolean> {
    const { shopId, editingId, reviews } = get();
    const r = reviews.find((x) => x.id === editingId);
    if (!shopId || !r) return false;
    set({ saving: true, saveError: null });
    try {
      await ApiClient.request(`${base(shopId)}/${encodeURIComponent(r.kind)}/${encodeURIComponent(r.id)}/reply`, { method: "DELETE" });
      ReviewsActions.applyReply(r, null);
      set({ saving: false, editingId: null, draft: "" });
      return true;
    } catch (e) {
      set({ saving: false, saveError: replyFailureText(ApiError.is(e) ? (e as ApiError).status : null) });
      return false;
    }
  },

  /** Puts a saved or removed reply into the list and the summary; "Not answered" loses an answered review. */
  applyReply(r: Review, reply: { text: string } | null): void {
    set((s) => ({
      summary: s.summary ? summaryAfterReply(s.summary, r, reply !== null) : s.summary,
      reviews:
        s.filter === "unreplied" && reply !== null
          ? s.reviews.filter((x) => x.id !== r.id)
          : s.reviews.map((x) => (x.id === r.id ? { ...x, reply } : x)),
    }));
  },
};
