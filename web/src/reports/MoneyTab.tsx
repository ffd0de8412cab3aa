// The money tab of the reports screen: cash in and out, the way from revenue to profit, what is owed,
// how customers paid, expenses and write-offs by category, weeks, busiest times, the trend and what
// to do. It only draws the report it is given.

import { FigureCard } from "../salesLog/FigureCard";
import { AnalyticsMoneyRows, MoneyRowTexts, weekColumns, type MoneyRow } from "./moneyRows";
import { channelLabel, hourText, marginOf, marginText, percentChange, weekdayName } from "./periods";
import type { Insight } from "./insights";
import type { CategoryRow, ShopReport } from "./reportTypes";
import { TrendChart } from "./TrendChart";

const TREND_TITLE = { hour: "Revenue by hour", day: "Revenue by day", week: "Revenue by week" } as const;
const WEEK_ORDER = [1, 2, 3, 4, 5, 6, 0];

function Rows({ rows, total, money }: { rows: MoneyRow[]; total?: MoneyRow; money: (n: number) => string }) {
  return (
    <table className="reports-rows">
      <tbody>
        {rows.map((r) => (
          <tr key={r.label}>
            <td>{r.label}</td>
            <td className="num">{money(r.value)}</td>
          </tr>
        ))}
        {total ? (
          <tr className="reports-total">
            <td>{total.label}</td>
            <td className="num">{money(total.value)}</td>
          </tr>
        ) : null}
      </tbody>
    </table>
  );
}

function Categories({ title, rows, empty, money }: { title: string; rows: CategoryRow[]; empty: string; money: (n: number) => string }) {
  return (
    <section className="reports-panel">
      <h2>{title}</h2>
      {rows.length === 0 ? (
        <p className="reports-empty">{empty}</p>
      ) : (
        <table className="reports-rows">
          <tbody>
            {rows.map((r) => (
              <tr key={r.id ?? ""}>
                <td>
                  {r.name}
                  <div className="reports-muted">{MoneyRowTexts.entries(r)}</div>
                </td>
                <td className="num">{money(r.total)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

function Meter({ values, labels }: { values: number[]; labels: [string, string] }) {
  const top = Math.max(1e-9, ...values);
  return (
    <>
      <div className="reports-meter">
        {values.map((v, i) => (
          <span key={i} style={{ height: `${(v / top) * 100}%` }} />
        ))}
      </div>
      <div className="reports-meter-labels">
        <span>{labels[0]}</span>
        <span>{labels[1]}</span>
      </div>
    </>
  );
}

export interface MoneyTabProps {
  report: ShopReport;
  insights: Insight[];
  comparison: string;
  money: (n: number) => string;
  onLink(link: NonNullable<Insight["link"]>): void;
  /** Whether the reader may see costs and the profit over them (`seesCosts`). */
  costs: boolean;
}

export function MoneyTab({ report, insights, comparison, money, onLink, costs }: MoneyTabProps) {
  const t = report.current.totals;
  const m = report.current.money;
  const before = report.previous;
  const whole = report.period.channel === "all";
  const rows = AnalyticsMoneyRows.build(t, m, costs);
  const weeks = weekColumns(whole, costs);
  const margin = marginOf(t.gross_profit, t.revenue, t.tax);
  const hasTrend = report.trend.some((r) => r.revenue !== 0 || (r.previous_revenue ?? 0) !== 0);
  const b = report.busiest;
  return (
    <div className="reports-money">
      {whole ? null : (
        <p className="reports-muted">
          {`Payments and profit show ${channelLabel(report.period.channel).toLowerCase()} sales only. Cash in and out, expenses and write-offs are for the whole shop.`}
        </p>
      )}
      <section className="saleslog-figures">
        <FigureCard label="Money in" value={money(m.money_in)} delta={percentChange(m.money_in, before.money.money_in)} compare={comparison} />
        <FigureCard label="Money out" value={money(m.money_out)} delta={percentChange(m.money_out, before.money.money_out)} compare={comparison} />
        <FigureCard label="Net cash" value={`${m.net > 0 ? "+" : ""}${money(m.net)}`} delta={null} />
        {(whole ? rows.headline : rows.channelHeadline).map((r) => (
          <FigureCard key={r.label} label={r.label} value={money(r.value)} delta={null} />
        ))}
      </section>

      <section className="reports-panel">
        <h2>{TREND_TITLE[report.granularity]}</h2>
        {hasTrend ? (
          <>
            <div className="reports-legend">
              <span>This period</span>
              <span>{comparison}</span>
            </div>
            <TrendChart rows={report.trend} granularity={report.granularity} money={money} />
          </>
        ) : (
          <p className="reports-empty">No sales in this period or the one before</p>
        )}
      </section>

      <div className="reports-grid">
        <section className="reports-panel">
          <h2>What to do</h2>
          {insights.length === 0 ? (
            <p className="reports-empty">Nothing needs you this period</p>
          ) : (
            <ul className="reports-insights">
              {insights.map((i) => (
                <li key={i.id} data-tone={i.tone}>
                  <strong>{i.title}</strong>
                  <p>{i.body}</p>
                  {i.link ? (
                    <button type="button" className="reports-link" onClick={() => onLink(i.link!)}>
                      {i.link.label}
                    </button>
                  ) : null}
                </li>
              ))}
            </ul>
          )}
        </section>

        {costs ? <section className="reports-panel">
          <h2>From revenue to profit</h2>
          <Rows
            rows={whole ? rows.profit : rows.grossProfit}
            total={whole ? { label: "Net profit", value: t.net_profit } : { label: "Gross profit", value: t.gross_profit }}
            money={money}
          />
          <p className="reports-muted">Margin: {marginText(margin)}</p>
        </section> : null}

        <section className="reports-panel">
          <h2>Cash in and out</h2>
          <Rows rows={[...rows.moneyIn, ...rows.moneyOut]} total={{ label: "Net cash", value: m.net }} money={money} />
        </section>

        <section className="reports-panel">
          <h2>Owed and bought</h2>
          {rows.owed.length === 0 ? <p className="reports-empty">Nothing owed or bought</p> : <Rows rows={rows.owed} money={money} />}
        </section>

        <section className="reports-panel">
          <h2>How customers paid</h2>
          {report.payments.length === 0 ? (
            <p className="reports-empty">No payments in this period</p>
          ) : (
            <table className="reports-rows">
              <tbody>
                {report.payments.map((p) => (
                  <tr key={p.account_id ?? ""}>
                    <td>
                      {p.label}
                      <div className="reports-muted">
                        {MoneyRowTexts.payment(p, money)}
                      </div>
                    </td>
                    <td className="num">{money(p.net)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>

        <Categories title="Expenses" rows={report.expenses_by_category} empty="No expenses in this period" money={money} />
        <Categories title="Written off" rows={report.losses_by_category} empty="Nothing written off in this period" money={money} />

        <section className="reports-panel">
          <h2>Week by week</h2>
          <table className="reports-rows">
            <thead>
              <tr>
                <th>Week</th>
                {weeks.map((c) => <th key={c.label} className="num">{c.label}</th>)}
              </tr>
            </thead>
            <tbody>
              {report.weekly.map((w) => (
                <tr key={w.start}>
                  <td>{w.start === w.end ? w.start : `${w.start} – ${w.end}`}</td>
                  {weeks.map((c) => <td key={c.label} className="num">{money(c.value(w))}</td>)}
                </tr>
              ))}
            </tbody>
          </table>
        </section>

        <section className="reports-panel">
          <h2>Busiest hours</h2>
          <p className="reports-muted">{b.peak_hour === null ? "No sales in this period" : `Peak: ${hourText(b.peak_hour)}`}</p>
          <Meter values={b.hours.map((h) => h.average)} labels={["12am", "11pm"]} />
        </section>

        <section className="reports-panel">
          <h2>Busiest days</h2>
          <p className="reports-muted">{b.peak_weekday === null ? "Needs a period of a week or more" : `Peak: ${weekdayName(b.peak_weekday)}`}</p>
          <Meter values={WEEK_ORDER.map((d) => b.weekdays[d]?.average ?? 0)} labels={["Mon", "Sun"]} />
        </section>
      </div>
    </div>
  );
}
