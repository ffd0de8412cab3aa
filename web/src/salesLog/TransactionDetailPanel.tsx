// A money movement's detail beside the transactions list: its method and creator, where it came from
// (a sale, a purchase or an expense), what it reverses and what last reversed it.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { TransactionListRepo, typeLabel, type TransactionDetail, type TransactionRow } from "./transactionsRepo";
import { PlainError } from "../api/errors";

const money = (n: number) => Helpers.currencyFormat(n);
const when = (iso: string) => new Date(iso).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });

function Linked({ label, row, onOpen }: { label: string; row: TransactionRow | null; onOpen(id: string): void }) {
  if (!row) return null;
  return (
    <div>
      <dt>{label}</dt>
      <dd>
        <button type="button" className="saleslog-link" onClick={() => onOpen(row.id)}>{row.txId}</button> · {typeLabel(row.type)} · {money(row.signedAmount)}
      </dd>
    </div>
  );
}

export function TransactionDetailPanel({ shopId, userId, id, onOpen, onClose }: { shopId: string; userId: string | null; id: string; onOpen(id: string): void; onClose(): void }) {
  const navigate = useNavigate();
  const [detail, setDetail] = useState<TransactionDetail | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setDetail(null);
    setError(null);
    TransactionListRepo.getTransactionDetail(shopId, userId, id).then(
      (d) => live && (d ? setDetail(d) : setError("This transaction isn't available.")),
      (e: unknown) => live && setError(PlainError.own(e, "Couldn't load the transaction")),
    );
    return () => {
      live = false;
    };
  }, [shopId, userId, id]);
  const t = detail?.transaction;
  const src = detail?.source ?? null;
  return (
    <aside className="saleslog-panel" aria-label="Transaction">
      <header className="saleslog-panel-head">
        <h2>{t ? `Transaction ${t.txId}` : "Transaction"}</h2>
        <Button variant="secondary" onClick={onClose}>Close</Button>
      </header>
      {error ? <p className="saleslog-error">{error}</p> : null}
      {!t && !error ? <p>Loading…</p> : null}
      {t ? (
        <dl className="saleslog-dl">
          {(
            [
              ["Date / Time", when(t.createdAt)],
              ["Type", typeLabel(t.type)],
              ["Amount", money(t.signedAmount)],
              ["Payment Method", t.paymentMethodName ?? "—"],
              ["Created By", t.createdByName ?? "—"],
              ["Note", t.note ?? "—"],
            ] as const
          ).map(([label, value]) => (
            <div key={label}>
              <dt>{label}</dt>
              <dd>{value}</dd>
            </div>
          ))}
          {src?.kind === "sale" ? (
            <div>
              <dt>Sale</dt>
              <dd>
                <button type="button" className="saleslog-link" onClick={() => void navigate(`/dashboard?tab=salesLogs&sale=${encodeURIComponent(src.id)}`)}>
                  Receipt #{src.receiptNo ?? "—"}
                </button>
                {` · ${src.customerName ?? "Walk-in"}`}
              </dd>
            </div>
          ) : null}
          {src?.kind === "purchase" ? (
            <div>
              <dt>Purchase</dt>
              <dd>{`Invoice ${src.invoiceNo ?? "—"} · ${src.supplierName ?? "No supplier"}`}</dd>
            </div>
          ) : null}
          {src?.kind === "expense" ? (
            <div>
              <dt>Expense</dt>
              <dd>{`${src.reason ?? "—"} · ${src.categoryName ?? "Uncategorised"}`}</dd>
            </div>
          ) : null}
          <Linked label="Reverses" row={detail.reverses} onOpen={onOpen} />
          <Linked label="Reversed by" row={detail.reversedBy} onOpen={onOpen} />
        </dl>
      ) : null}
    </aside>
  );
}
