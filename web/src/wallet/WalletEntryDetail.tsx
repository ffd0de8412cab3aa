// One wallet entry opened from the list: its amount and time, an order's breakdown with its fee and
// clearing, or a payout's statement with its orders and "Download statement". Page thread only.
import { useEffect, useState } from "react";
import { useMayExport } from "../exports/ExportSheet";
import { ExportFlow } from "../exports/exportStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { WalletFlow, useWalletStore } from "./walletStore";
import {
  STATEMENT_PAGE, WalletTxText, balanceText, clearingText, koboText, nairaText, orderNumberText, ordersCountText, showMoreText,
  signedText, walletTimeText, type WalletTx,
} from "./walletTexts";

/** Entries that stand for a payout, whose statement the server keeps under the entry's reference. */
const isPayout = (tx: WalletTx) => tx.type === "WITHDRAWAL" && !!tx.referenceId;

function Statement({ shopId, payoutId }: { shopId: string; payoutId: string }) {
  const entry = useWalletStore((s) => s.statements[payoutId]);
  const [shown, setShown] = useState(STATEMENT_PAGE);
  const mayExport = useMayExport("payout_statement");
  useEffect(() => {
    void WalletFlow.statement(shopId, payoutId);
  }, [shopId, payoutId]);
  if (!entry) return <div className="wallet-loading" role="status" aria-label="Loading"><span className="ui-spinner" aria-hidden="true" /></div>;
  if (entry.failed && !entry.statement) return <p className="wallet-error">Couldn't load this payout.</p>;
  const st = entry.statement;
  if (!st) return <p className="wallet-muted">Payout not found</p>;
  const title = `Payout ${st.number}`;
  const more = showMoreText(Math.min(shown, st.orders.length), st.orders.length);
  return (
    <div className="wallet-statement">
      <h3>{title}</h3>
      <dl className="wallet-lines">
        {st.lines.map((l, i) => (
          <div key={`${l.label}-${i}`}>
            <dt>{l.label}</dt>
            <dd>{balanceText(l.amount_kobo / 100)}</dd>
          </div>
        ))}
        <div className="wallet-total">
          <dt>You got</dt>
          <dd>{koboText(st.net_kobo)}</dd>
        </div>
      </dl>
      <p className="wallet-muted">{ordersCountText(st.orders.length)}</p>
      <ul className="wallet-orders">
        {st.orders.slice(0, shown).map((o) => (
          <li key={String(o.order_number)}>
            <span>{orderNumberText(o.order_number)}</span>
            <span className="wallet-muted">fee {koboText(o.fee_kobo)}</span>
            <span>{koboText(o.net_kobo)}</span>
          </li>
        ))}
      </ul>
      {more ? <Button variant="quiet" onClick={() => setShown((n) => n + STATEMENT_PAGE)}>{more}</Button> : null}
      {mayExport ? <Button
        variant="secondary"
        onClick={() => {
          // The export sheet takes over from here; two cards over each other would read badly.
          WalletFlow.openTx(null);
          void ExportFlow.open("payout_statement", title, { payout_id: st.id });
        }}
      >
        Download statement
      </Button> : null}
    </div>
  );
}

function OrderBreakdown({ tx }: { tx: WalletTx }) {
  const d = tx.paymentDetail;
  if (!d) return null;
  const eligible = d.eligibleAt ? Date.parse(d.eligibleAt) : NaN;
  return (
    <div className="wallet-statement">
      <h3>Order breakdown</h3>
      <dl className="wallet-lines">
        <div>
          <dt>Sale</dt>
          <dd>{nairaText(d.grossAmount)}</dd>
        </div>
        <div>
          <dt>Brenvik fee ({WalletTxText.ratePercent(d.commissionRate)}%)</dt>
          <dd>{signedText(Math.abs(d.commissionAmount), false)}</dd>
        </div>
        <div className="wallet-total">
          <dt>You get</dt>
          <dd>{nairaText(d.netAmount)}</dd>
        </div>
      </dl>
      {Number.isFinite(eligible) && eligible > Date.now() ? <p className="wallet-note">{clearingText(eligible, Date.now())}</p> : null}
    </div>
  );
}

export function WalletEntryDetail({ shopId }: { shopId: string }) {
  const open = useWalletStore((s) => s.isTxDetailOpen);
  const tx = useWalletStore((s) => s.transactions.find((t) => t.id === s.selectedTxId) ?? null);
  if (!open || !tx) return null;
  const credit = WalletTxText.isCredit(tx);
  const close = () => WalletFlow.openTx(null);
  return (
    <Dialog title={WalletTxText.title(tx)} onDismiss={close} actions={<Button variant="secondary" onClick={close}>Close</Button>}>
      <div className="wallet-detail">
        <strong className={credit ? "wallet-amount wallet-credit" : "wallet-amount wallet-debit"}>{WalletTxText.amount(tx)}</strong>
        <span className="wallet-muted">{walletTimeText(tx.createdAt)}</span>
        {tx.note && tx.type !== "REPLACEMENT_FEE" ? <p>{tx.note}</p> : null}
        {tx.balanceAfter != null ? <span className="wallet-muted">Balance after: {balanceText(tx.balanceAfter)}</span> : null}
        {tx.type === "ORDER_SETTLEMENT" ? <OrderBreakdown tx={tx} /> : null}
        {isPayout(tx) ? <Statement shopId={shopId} payoutId={tx.referenceId!} /> : null}
      </div>
    </Dialog>
  );
}
