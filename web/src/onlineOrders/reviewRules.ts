// Marketplace reviews: their texts, the reply check and how a saved reply moves the summary. Pure.

export const REVIEW_REPLY_MAX = 500;

export type ReviewFilter = "all" | "unreplied" | "low" | "shop" | "products";

export const REVIEW_FILTERS: ReadonlyArray<{ id: ReviewFilter; label: string }> = [
  { id: "all", label: "All" },
  { id: "unreplied", label: "Not answered" },
  { id: "low", label: "3 stars or fewer" },
  { id: "shop", label: "Shop" },
  { id: "products", label: "Products" },
];

export interface Review {
  id: string;
  kind: string;
  itemName: string | null;
  orderNo: number | null;
  rating: number;
  reviewerName: string;
  text: string | null;
  secondText: string | null;
  createdAt: string | null;
  reply: { text: string } | null;
}

export interface ReviewSummary {
  count: number;
  average: number | null;
  unreplied: number;
  unrepliedLow: number;
}

export const isLow = (r: Pick<Review, "rating">) => r.rating <= 3;

export const ReviewText = {
  TITLE: "Reviews",
  INTRO: "What marketplace buyers said about your products and your shop. Your reply shows under the review for everyone.",
  LOAD_FAILED: "Couldn't load reviews.",
  EMPTY: "No reviews here yet.",
  REPLY_HINT: "Thank them, or say what you've fixed. Everyone can read this.",

  about: (r: Review) => (r.kind === "shop" ? "Your shop" : r.itemName || "A product"),
  stars: (rating: number) => `${rating} out of 5`,
  average: (s: ReviewSummary) => (s.count > 0 && s.average !== null ? "★ " + s.average.toFixed(1) : "–"),
  ratingLine: (s: ReviewSummary) =>
    s.count > 0 && s.average !== null ? `${s.average.toFixed(1)} from ${s.count} ${s.count === 1 ? "review" : "reviews"}` : "No reviews yet",
  unansweredLine(s: ReviewSummary): string {
    if (s.unreplied <= 0) return "You've answered every review.";
    return `${s.unreplied} not answered${s.unrepliedLow > 0 ? `, ${s.unrepliedLow} of them 3 stars or fewer` : ""}.`;
  },
  counter: (draft: string) => `${[...draft.trim()].length}/${REVIEW_REPLY_MAX}`,
};

/** The reply as it will be sent, or the reason it can't be: counted in characters of the trimmed text. */
export function checkReply(draft: string): { ok: true; text: string } | { ok: false; error: string } {
  const text = draft.trim();
  if (!text) return { ok: false, error: "Write something first." };
  if ([...text].length > REVIEW_REPLY_MAX) return { ok: false, error: `A reply is at most ${REVIEW_REPLY_MAX} characters.` };
  return { ok: true, text };
}

export const replyFailureText = (status: number | null) =>
  status === 403 ? "You can read reviews, but replying needs permission to update orders." : "Couldn't save your reply. Try again.";

/** The summary after a review gained (`answered` true) or lost its reply. */
export function summaryAfterReply(s: ReviewSummary, r: Pick<Review, "rating" | "reply">, answered: boolean): ReviewSummary {
  const wasAnswered = r.reply !== null;
  if (wasAnswered === answered) return s;
  const d = answered ? -1 : 1;
  return { ...s, unreplied: Math.max(0, s.unreplied + d), unrepliedLow: isLow(r) ? Math.max(0, s.unrepliedLow + d) : s.unrepliedLow };
}
