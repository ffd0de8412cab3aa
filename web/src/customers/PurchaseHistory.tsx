// A customer's purchases, newest first, with "Show more" while the server (or, offline on the desktop,
// the till) has more. Page thread only.
import { useEffect, useRef, useState } from "react";
import { CustomerHistoryRepo } from "../reports/peopleReportHistory";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { dayText } from "./CustomerPanel";
import { EMPTY_HISTORY, historyPager, type HistoryPager } from "./purchaseHistoryPager";

export function PurchaseHistory({ shopId, customerId }: { shopId: string; customerId: string }) {
  const [view, setView] = useState(EMPTY_HISTORY);
  const pager = useRef<HistoryPager | null>(null);
  useEffect(() => {
    const p = historyPager(setView);
    pager.current = p;
    void p.start((limit, offset) => CustomerHistoryRepo.history(shopId, customerId, limit, offset));
    return () => p.stop();
  }, [shopId, customerId]);

  return (
    <section className="customers-history" aria-label="Purchase history">
      <h3>Purchase history</h3>
      {view.entries.length === 0 && !view.loading && !view.error ? <p className="customers-muted">No purchases yet.</p> : null}
      <ul>
        {view.entries.map((e) => (
          <li key={e.sale_id}>
            <div className="customers-history-line">
              <span>
                {dayText(e.created_at)}
                {e.receipt_no ? <span className="customers-muted customers-history-receipt">{`#${e.receipt_no}`}</span> : null}
              </span>
              <strong>{Helpers.currencyFormat(e.revenue)}</strong>
            </div>
            <div className="customers-muted">{e.items.map((i) => `${i.quantity} × ${i.name || "Item"}`).join(", ")}</div>
            {e.amount_due > 0 ? <div className="customers-owing">{`Owes ${Helpers.currencyFormat(e.amount_due)}`}</div> : null}
          </li>
        ))}
      </ul>
      {view.error ? (
        <p className="customers-error" role="alert">
          {view.error}{" "}
          <Button variant="quiet" onClick={() => void pager.current?.more()}>
            Try again
          </Button>
        </p>
      ) : null}
      {view.hasMore && !view.error ? (
        <Button variant="secondary" busy={view.loading} onClick={() => void pager.current?.more()}>
          Show more
        </Button>
      ) : null}
      {view.loading && view.entries.length === 0 ? <p className="customers-muted">Loading…</p> : null}
    </section>
  );
}
