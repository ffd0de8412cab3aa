// The "Reviews" section: what marketplace buyers said, the summary, and the shop's replies. Page
// thread only.
import { useEffect } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { lagosDay } from "./orderMoneyText";
import { REVIEW_FILTERS, ReviewText, type Review } from "./reviewRules";
import { ReviewsActions, useReviewsStore } from "./reviewsStore";
import "./onlineOrders.css";

export function ReviewsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const s = useReviewsStore();
  useEffect(() => {
    void ReviewsActions.load("all");
  }, [shopId]);
  return (
    <main className="screen reviews-screen" data-page="Reviews">
      <div className="orders-head">
        <h1>{ReviewText.TITLE}</h1>
        <p className="orders-muted">{ReviewText.INTRO}</p>
      </div>
      {s.summary ? (
        <div className="orders-figure reviews-summary">
          <strong>{ReviewText.average(s.summary)}</strong>
          <span>{ReviewText.ratingLine(s.summary)}</span>
          <span className="orders-muted">{ReviewText.unansweredLine(s.summary)}</span>
        </div>
      ) : null}
      <div className="orders-tabs" role="tablist">
        {REVIEW_FILTERS.map((f) => (
          <button key={f.id} role="tab" aria-selected={s.filter === f.id} className="orders-tab" onClick={() => void ReviewsActions.load(f.id)}>
            {f.label}
          </button>
        ))}
      </div>
      {s.error ? (
        <p className="orders-error">
          {s.error} <Button variant="secondary" onClick={() => void ReviewsActions.load()}>Try again</Button>
        </p>
      ) : null}
      {!s.loading && !s.error && s.reviews.length === 0 ? <div className="orders-empty">{ReviewText.EMPTY}</div> : null}
      <ul className="orders-list">
        {s.reviews.map((r) => (
          <ReviewCard key={r.id} review={r} />
        ))}
      </ul>
      {s.next ? (
        <Button variant="secondary" busy={s.loadingMore} onClick={() => void ReviewsActions.more()}>
          Load more
        </Button>
      ) : null}
    </main>
  );
}

function ReviewCard({ review: r }: { review: Review }) {
  const editing = useReviewsStore((s) => s.editingId === r.id);
  const draft = useReviewsStore((s) => s.draft);
  const saving = useReviewsStore((s) => s.saving);
  const saveError = useReviewsStore((s) => s.saveError);
  return (
    <li className="orders-card reviews-card">
      <div className="orders-card-main">
        <strong>{ReviewText.about(r)}</strong>
        <span className="orders-muted">
          {r.reviewerName} · {lagosDay(r.createdAt)}
          {r.orderNo !== null ? ` · Order #${r.orderNo}` : ""}
        </span>
        <span className="reviews-stars" role="img" aria-label={ReviewText.stars(r.rating)}>
          {"★".repeat(r.rating)}
          <span className="orders-muted">{"★".repeat(5 - r.rating)}</span>
        </span>
        {r.text ? <p>{r.text}</p> : null}
        {r.secondText ? <p>{r.secondText}</p> : null}
        {r.reply && !editing ? (
          <div className="reviews-reply">
            <span className="orders-muted">Your reply</span>
            <p>{r.reply.text}</p>
          </div>
        ) : null}
        {editing ? (
          <div className="reviews-editor">
            <textarea
              aria-label="Your reply"
              placeholder={ReviewText.REPLY_HINT}
              value={draft}
              onChange={(e) => ReviewsActions.setDraft(e.target.value)}
            />
            <div className="reviews-editor-foot">
              {saveError ? <span className="orders-error">{saveError}</span> : <span />}
              <span className="orders-muted">{ReviewText.counter(draft)}</span>
            </div>
            <div className="orders-card-actions">
              {r.reply ? (
                <Button variant="danger" busy={saving} onClick={() => void ReviewsActions.remove()}>
                  Remove reply
                </Button>
              ) : null}
              <Button variant="secondary" onClick={() => ReviewsActions.edit(null)}>
                Cancel
              </Button>
              <Button busy={saving} onClick={() => void ReviewsActions.save()}>
                Post reply
              </Button>
            </div>
          </div>
        ) : (
          <div>
            <Button variant="secondary" onClick={() => ReviewsActions.edit(r.id)}>
              {r.reply ? "Edit reply" : "Reply"}
            </Button>
          </div>
        )}
      </div>
    </li>
  );
}
