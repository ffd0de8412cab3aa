// The refunds log (section `salesRefunds`): totals against the window before, filters, a page of 25
// refunds at a time, and a refund's detail. It reads again when refunds arrive on this till.
import { useEffect, useMemo, useState } from "react";
import { localEventBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { changeOf, searchRefunds, type RefundSortCol, type RefundTotals } from "./refundsLog";
import { SalesRefundsLogActions, useSalesRefundsLogStore } from "./refundsLogStore";
import { actingUserId } from "../staff/actingUser";
import { SaleChangeEvents } from "./saleChangeEvents";
import "./saleChanges.css";
import { dateText } from "../ui/dateFormats";
import { NumberFilterBox } from "../ui/NumberFilterBox";

const TOTALS: Array<[keyof RefundTotals, string, boolean]> = [
  ["totalRefunded", "Total Refunded", true],
  ["totalRefunds", "Total Refunds", false],
  ["avgRefundValue", "Avg Refund Value", true],
  ["affectedSales", "Sales Affected", false],
];

const when = (iso: string) => dateText(new Date(iso), "en-NG", { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" });
const dayInput = (iso: string | null) => (iso ? iso.slice(0, 10) : "");
const fromDay = (day: string, end = false) => (day ? new Date(`${day}T${end ? "23:59:59.999" : "00:00:00"}`).toISOString() : null);

function scope(shopId: string): { shopId: string; userId: string } | null {
  const userId = actingUserId();
  return userId ? { shopId, userId } : null;
}

export function RefundsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const s = useSalesRefundsLogStore();
  const [search, setSearch] = useState("");

  const reload = () => {
    const sc = shopId ? scope(shopId) : null;
    if (sc) void SalesRefundsLogActions.load(sc);
  };

  useEffect(reload, [shopId, s.filters]);
  useEffect(() => {
    // A refund that arrives on this till shows at once; an open detail is read again.
    const off = localEventBus.on("sales_refunds", () => {
      reload();
      const open = useSalesRefundsLogStore.getState().openId;
      if (shopId && open) void SalesRefundsLogActions.open(shopId, open);
    });
    // A change made here reads the log again once the pull after it has brought the server's rows.
    const offChanges = SaleChangeEvents.on((e) => e.kind === "synced" && reload());
    return () => {
      off();
      offChanges();
    };
  }, [shopId]);

  const rows = useMemo(() => searchRefunds(s.rows, search), [s.rows, search]);
  const sortBy = (col: RefundSortCol) =>
    SalesRefundsLogActions.setFilters({ sortCol: col, sortDir: s.filters.sortCol === col && s.filters.sortDir === "desc" ? "asc" : "desc" });
  const arrow = (col: RefundSortCol) => (s.filters.sortCol === col ? (s.filters.sortDir === "desc" ? " ↓" : " ↑") : "");

  return (
    <main className="screen refunds-screen" data-page="Refunds">
      <h1>Refunds</h1>
      <section className="refunds-totals">
        {TOTALS.map(([key, label, isMoney]) => {
          const now = s.totals?.[key] ?? 0;
          const change = changeOf(now, s.previous?.[key] ?? 0);
          return (
            <div key={key} className="refunds-total">
              <span>{label}</span>
              <strong>{isMoney ? money(now) : now}</strong>
              {change !== null ? <small>{`${change >= 0 ? "+" : ""}${change.toFixed(1)}%`}</small> : null}
            </div>
          );
        })}
      </section>
      <section className="refunds-filters">
        <label>
          From
          <input type="date" value={dayInput(s.filters.dateFrom)} onChange={(e) => SalesRefundsLogActions.setFilters({ dateFrom: fromDay(e.target.value) })} />
        </label>
        <label>
          To
          <input type="date" value={dayInput(s.filters.dateTo)} onChange={(e) => SalesRefundsLogActions.setFilters({ dateTo: fromDay(e.target.value, true) })} />
        </label>
        <label>
          Amount from
          <NumberFilterBox label="Amount from" value={s.filters.amountMin ?? null} onValue={(amountMin) => SalesRefundsLogActions.setFilters({ amountMin })} />
        </label>
        <label>
          to
          <NumberFilterBox label="Amount to" value={s.filters.amountMax ?? null} onValue={(amountMax) => SalesRefundsLogActions.setFilters({ amountMax })} />
        </label>
        <input type="search" placeholder="Search customer or reason" value={search} onChange={(e) => setSearch(e.target.value)} />
      </section>
      {s.failed ? (
        <p className="refunds-empty" role="alert">Couldn't load refunds</p>
      ) : rows.length === 0 && !s.loading ? (
        <div className="refunds-empty">
          <strong>No refunds</strong>
          <p>Try other filters or dates</p>
        </div>
      ) : (
        <table className="refunds-table">
          <thead>
            <tr>
              <th>
                <button type="button" onClick={() => sortBy("created_at")}>{`Date / Time${arrow("created_at")}`}</button>
              </th>
              <th>Receipt</th>
              <th>Customer</th>
              <th>
                <button type="button" onClick={() => sortBy("refund_amount")}>{`Amount${arrow("refund_amount")}`}</button>
              </th>
              <th>Processed By</th>
              <th>Reason</th>
              <th>Items</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.id} onClick={() => shopId && void SalesRefundsLogActions.open(shopId, r.id)}>
                <td>{when(r.createdAt)}</td>
                <td>{r.receiptNo ?? ""}</td>
                <td>{r.customerName ?? "Unknown customer"}</td>
                <td>{money(r.refundAmount)}</td>
                <td>{r.processedByName ?? ""}</td>
                <td>{r.reason ?? ""}</td>
                <td>{r.itemCount}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {s.hasMore ? (
        <Button variant="secondary" busy={s.loading} onClick={() => shopId && scope(shopId) && void SalesRefundsLogActions.load(scope(shopId)!, true)}>
          Load more
        </Button>
      ) : null}
      {s.openId && s.detail ? (
        <Dialog
          title="Refund Details"
          onDismiss={() => void SalesRefundsLogActions.open(shopId ?? "", null)}
          actions={
            <Button variant="secondary" onClick={() => void SalesRefundsLogActions.open(shopId ?? "", null)}>
              Close
            </Button>
          }
        >
          <dl className="asks-details">
            <div>
              <dt>Refund ID</dt>
              <dd>{s.detail.id}</dd>
            </div>
          </dl>
          <p>{s.detail.receiptNo ?? "No receipt"}</p>
          <p>{`By ${s.detail.processedByName ?? ""}`}</p>
          {s.detail.reason ? <p>{s.detail.reason}</p> : null}
          <h3>{`Items refunded (${s.detail.items.length})`}</h3>
          <ul className="sale-change-lines">
            {s.detail.items.map((i) => (
              <li key={i.id} className="sale-change-line">
                <span className="sale-change-line-name">
                  <strong>{i.itemName ?? ""}</strong>
                  {i.optionName ? <small>{i.optionName}</small> : null}
                </span>
                <span>{`× ${i.qty}`}</span>
                <span className="sale-change-amount">{money(i.unitPrice)}</span>
              </li>
            ))}
          </ul>
        </Dialog>
      ) : null}
    </main>
  );
}
