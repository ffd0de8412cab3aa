// The "Online insights" section: how the shop's products do on the marketplace over 7, 28 or 90
// days, and what to change. Page thread only.
import { useEffect } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import {
  INSIGHT_PERIODS,
  ONLINE_INSIGHTS_COPY as COPY,
  comparisonCaption,
  countText,
  funnelChange,
  isEmptyReport,
  ordersLine,
  productLine,
  speedLine,
  tipText,
} from "./onlineInsights";
import { OnlineInsightsActions, useOnlineInsightsStore } from "./onlineInsightsStore";
import "./onlineOrders.css";

export function OnlineInsightsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const { days, report, loading, error } = useOnlineInsightsStore();
  useEffect(() => {
    void OnlineInsightsActions.load();
  }, [shopId]);
  const tips = report ? report.tips.map(tipText).filter((t) => t !== null) : [];
  return (
    <main className="screen insights-screen" data-page="Online insights">
      <div className="orders-head">
        <h1>{COPY.title}</h1>
        <div className="orders-tabs" role="tablist">
          {INSIGHT_PERIODS.map((p) => (
            <button key={p.days} role="tab" aria-selected={days === p.days} className="orders-tab" onClick={() => void OnlineInsightsActions.load(p.days)}>
              {p.label}
            </button>
          ))}
        </div>
        <p className="orders-muted">{COPY.intro}</p>
      </div>
      {error ? (
        <p className="orders-error">
          {error} <Button variant="secondary" onClick={() => void OnlineInsightsActions.load()}>{COPY.retry}</Button>
        </p>
      ) : null}
      {!report && loading ? <p className="orders-muted">Loading…</p> : null}
      {report && isEmptyReport(report) ? <div className="orders-empty">{COPY.empty}</div> : null}
      {report && !isEmptyReport(report) ? (
        <>
          <div className="orders-figures">
            {COPY.funnel.map((f) => {
              const change = funnelChange(report.funnel[f.key], report.previous[f.key]);
              return (
                <div key={f.key} className="orders-figure">
                  <span className="orders-muted">{f.label}</span>
                  <strong>{countText(report.funnel[f.key])}</strong>
                  <span className="orders-muted">{change ? `${change} ${comparisonCaption(report.days)}` : comparisonCaption(report.days)}</span>
                </div>
              );
            })}
          </div>
          <section>
            <h2>{COPY.tipsTitle}</h2>
            {tips.length === 0 ? <p className="orders-muted">{COPY.noTips}</p> : null}
            <ul className="orders-list">
              {tips.map((t, i) => (
                <li key={i} className={`orders-card insights-tip${t!.good ? " insights-tip-good" : ""}`}>
                  <div className="orders-card-main">
                    <strong>{t!.title}</strong>
                    <span className="orders-muted">{t!.body}</span>
                    <ul className="insights-lines">
                      {t!.lines.map((l, j) => (
                        <li key={j}>{l}</li>
                      ))}
                    </ul>
                  </div>
                </li>
              ))}
            </ul>
          </section>
          {report.orders.count > 0 ? (
            <section>
              <h2>{COPY.ordersTitle}</h2>
              <p>{ordersLine(report.orders)}</p>
              {speedLine(report.orders) ? <p className="orders-muted">{speedLine(report.orders)}</p> : null}
            </section>
          ) : null}
          {report.top.length > 0 ? (
            <section>
              <h2>{COPY.topTitle}</h2>
              <ul className="orders-items">
                {report.top.map((p, i) => (
                  <li key={i} className="orders-item">
                    <strong>{p.name}</strong>
                    <span className="orders-muted">{productLine(p)}</span>
                  </li>
                ))}
              </ul>
            </section>
          ) : null}
        </>
      ) : null}
    </main>
  );
}
