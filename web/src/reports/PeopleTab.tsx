// The reports screen's people tab: each seller's period, the named and walk-in customers, the best
// customers and the regulars who stopped coming.
import { Helpers } from "../selling/money";
import { FigureCard } from "../salesLog/FigureCard";
import { PEOPLE_TEXTS, PeopleTexts, type CustomerFigures, type PeopleReport, type SellerFigures } from "./peopleReport";
import { PeopleReportRepo } from "./peopleReportRepo";
import { useReportLoad } from "./productsReportLoad";
import { ReportWaiting } from "./ProductsTab";
import type { ReportPeriod } from "./periods";
import "../salesLog/salesLog.css";

const money = (n: number) => Helpers.currencyFormat(n);

/** A seller's secondary figures: only those that happened. */
function sellerNotes(s: SellerFigures): string {
  return [
    PeopleTexts.sales(s.sales),
    s.discounts > 0 ? PeopleTexts.off(money(s.discounts)) : null,
    s.refunds > 0 ? PeopleTexts.refunds(s.refunds, money(s.refunds_amount)) : null,
    s.deleted > 0 ? PeopleTexts.deleted(s.deleted, money(s.deleted_amount)) : null,
  ]
    .filter(Boolean)
    .join(" · ");
}

function CustomerRows<T extends CustomerFigures>({ rows, extra }: { rows: T[]; extra?: (c: T) => string }) {
  return (
    <table className="saleslog-table">
      <tbody>
        {rows.map((c) => (
          <tr key={c.customer_id}>
            <td>
              {c.name}
              <div className="saleslog-meta">{PeopleTexts.customer(c)}</div>
            </td>
            <td className="num">{money(c.revenue)}</td>
            {extra ? <td className="num">{extra(c)}</td> : null}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function PeopleTab({ shopId, period, costs }: { shopId: string; period: ReportPeriod; costs: boolean }) {
  const key = `${shopId}|${period.start}|${period.end}|${period.channel}`;
  const { data, failure, loading, reload } = useReportLoad(() => PeopleReportRepo.people(shopId, period), key);
  if (failure || !data) return <ReportWaiting failure={failure} loading={loading} onRetry={reload} />;
  return <PeopleTabView data={data} busy={loading} costs={costs} />;
}

/** `costs`: whether the reader may see the profit over what goods cost (`seesCosts`). */
export function PeopleTabView({ data, busy = false, costs }: { data: PeopleReport; busy?: boolean; costs: boolean }) {
  const c = data.customers;
  return (
    <div className="reports-people" aria-busy={busy}>
      <section className="saleslog-list" aria-label="Sellers">
        <table className="saleslog-table">
          <tbody>
            {data.sellers.map((s) => (
              <tr key={s.seller_id}>
                <td>
                  {s.name}
                  <div className="saleslog-meta">{sellerNotes(s)}</div>
                </td>
                <td className="num">{money(s.revenue)}</td>
                {costs ? <td className="num">{money(s.gross_profit)}</td> : null}
                <td className="num">{money(s.average_sale)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
      <section className="saleslog-list" aria-label={PEOPLE_TEXTS.namedCustomers}>
        <h3>{PEOPLE_TEXTS.namedCustomers}</h3>
        <div className="saleslog-figures">
          <FigureCard label={PEOPLE_TEXTS.namedCustomers} value={`${money(c.named_revenue)} · ${PeopleTexts.sales(c.named_sales)}`} delta={null} />
          <FigureCard label="Walk-in" value={`${money(c.walk_in_revenue)} · ${PeopleTexts.sales(c.walk_in_sales)}`} delta={null} />
          <FigureCard label="New" value={`${c.new_customers} · ${money(c.new_revenue)}`} delta={null} />
          <FigureCard label="Returning" value={`${c.returning_customers} · ${money(c.returning_revenue)}`} delta={null} />
        </div>
      </section>
      <section className="saleslog-list" aria-label={PEOPLE_TEXTS.topCustomers}>
        <h3>{PEOPLE_TEXTS.topCustomers}</h3>
        {data.top_customers.length === 0 ? <p className="saleslog-empty">{PEOPLE_TEXTS.noNamedCustomers}</p> : <CustomerRows rows={data.top_customers} />}
      </section>
      <section className="saleslog-list" aria-label={PEOPLE_TEXTS.lapsedTitle}>
        <h3>{PEOPLE_TEXTS.lapsedTitle}</h3>
        {data.lapsed.length === 0 ? (
          <p className="saleslog-empty">{PEOPLE_TEXTS.noLapsed}</p>
        ) : (
          <>
            <p className="saleslog-meta">{PEOPLE_TEXTS.lapsedHint}</p>
            <CustomerRows rows={data.lapsed} extra={(l) => PeopleTexts.daysAway(l.days_away)} />
          </>
        )}
      </section>
    </div>
  );
}
