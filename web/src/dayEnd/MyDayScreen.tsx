// "My day": what the seller at this till took today, with its PDF and, where a receipt printer is
// saved on this device, its print.
import { useEffect } from "react";
import { useNavigate } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { ThermalPrintActions, useDocPrinter } from "../printing/receiptPrintActions";
import { Helpers } from "../selling/money";
import { Seller } from "../staff/sellingStore";
import { useSellingStore } from "../staff/sellingStore";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { DAY_SUMMARY_COPY, DaySummaryActions, DaySummaryFlow, DaySummaryRules, useDaySummaryStore } from "./daySummaryStore";
import "./dayEnd.css";
import { PlainError } from "../api/errors";

const SALES_LOG_ADDRESS = "/dashboard?tab=salesLogs";

export function MyDayScreen() {
  const navigate = useNavigate();
  const shopId = useShopStore((s) => s.shopId);
  const sellerId = useSellingStore((s) => s.seller?.userId ?? null);
  const accountId = useAuthStore((s) => s.session?.user?.id ?? null);
  const s = useDaySummaryStore();
  const canPrint = useDocPrinter();

  useEffect(() => {
    if (!shopId) return;
    void DaySummaryFlow.open(shopId, Seller.orSignedIn(accountId));
    void ThermalPrintActions.load();
    return DaySummaryActions.close;
  }, [shopId, sellerId, accountId]);

  const money = (n: number) => Helpers.currencyFormat(n, s.data?.currency);
  const v = s.data ? DaySummaryRules.view(s.data, s.day, money) : null;
  const openPdf = () => DaySummaryFlow.openPdf().catch((e: unknown) => showToast(PlainError.own(e), "error"));

  return (
    <main className="my-day" data-page={DAY_SUMMARY_COPY.title}>
      <header className="my-day-head">
        <Button variant="quiet" onClick={() => void navigate(SALES_LOG_ADDRESS)}>
          ← Sales log
        </Button>
        <h1>{DAY_SUMMARY_COPY.title}</h1>
      </header>
      {s.loading ? (
        <div role="status" aria-label="Loading">
          <span className="ui-spinner" aria-hidden="true" />
        </div>
      ) : null}
      {s.error ? <p className="day-end-error" role="alert">{s.error}</p> : null}
      {v ? (
        <>
          <section aria-label={DAY_SUMMARY_COPY.moneyTaken}>
            <div className="day-end-label">{DAY_SUMMARY_COPY.moneyTaken}</div>
            <div className="day-end-total" data-testid="day-total">{v.total}</div>
            <div className="day-end-muted">{v.who}</div>
          </section>
          <dl className="day-end-rows my-day-card" data-testid="day-methods">
            {v.methods.map(([name, amount]) => (
              <div key={name}>
                <dt>{name}</dt>
                <dd>{amount}</dd>
              </div>
            ))}
            {v.empty ? <div><dt>{v.empty}</dt><dd /></div> : null}
          </dl>
          <dl className="day-end-rows my-day-card" data-testid="day-sales">
            {v.rows.map(([label, amount]) => (
              <div key={label}>
                <dt>{label}</dt>
                <dd>{amount}</dd>
              </div>
            ))}
          </dl>
          <div className="my-day-actions">
            <Button variant="secondary" busy={s.busy === "pdf"} disabled={s.busy !== null} onClick={() => void openPdf()}>
              {DAY_SUMMARY_COPY.pdf}
            </Button>
            {canPrint ? (
              <Button busy={s.busy === "print"} disabled={s.busy !== null} onClick={() => void DaySummaryFlow.print()}>
                {DAY_SUMMARY_COPY.print}
              </Button>
            ) : null}
          </div>
        </>
      ) : null}
    </main>
  );
}
