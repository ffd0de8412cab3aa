// The "wallet" section: balances, the next payout with what holds it back, paying early, and the
// wallet's entries with their detail. Page thread only; all state lives in the wallet store.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { WalletEntryDetail } from "./WalletEntryDetail";
import { WalletFlow, useWalletStore } from "./walletStore";
import {
  BELOW_ZERO_NOTE, PayoutBlocks, PayoutRulesText, WALLET_TX_LABELS, WalletPayoutText, WalletTxText, balanceText, clearingText,
  earlyRequestText, walletTimeText, type PayoutStatus,
} from "./walletTexts";
import "./wallet.css";

export const PAYOUT_METHODS_PATH = "/dashboard/wallet/payout-methods";

function AccountLine() {
  const navigate = useNavigate();
  const summary = useWalletStore((s) => s.summary);
  if (!summary) return null;
  const m = summary.primaryPayoutMethod;
  const go = () => void navigate(PAYOUT_METHODS_PATH);
  if (!m) {
    return (
      <p className="wallet-account">
        <span className="wallet-wide">No bank account linked to this wallet</span>
        <span className="wallet-narrow">No bank account linked</span>
        <button type="button" className="wallet-link" onClick={go}>Set up account</button>
      </p>
    );
  }
  const flagged = m.nameMatchStatus != null && m.nameMatchStatus !== "matched";
  return (
    <p className="wallet-account">
      <span>{m.bankName} · ••••{m.accountLast4}</span>
      {flagged ? <span className="wallet-warn">· Name mismatch</span> : null}
      <button type="button" className="wallet-link" onClick={go}>{flagged ? "Manage" : "Manage accounts"}</button>
    </p>
  );
}

function Balances() {
  const summary = useWalletStore((s) => s.summary);
  if (!summary) return null;
  const below = summary.availableBalance < 0;
  return (
    <div className="wallet-balances">
      <div className="wallet-card">
        <span className="wallet-muted">Available balance</span>
        <strong className={below ? "wallet-amount wallet-debit" : "wallet-amount"}>{balanceText(summary.availableBalance)}</strong>
        {below ? <span className="wallet-note">{BELOW_ZERO_NOTE}</span> : null}
      </div>
      <div className="wallet-card">
        <span className="wallet-muted">Pending</span>
        <strong className="wallet-amount">{balanceText(summary.pendingBalance)}</strong>
        {summary.nearestEligibleAt && summary.pendingBalance > 0 ? (
          <span className="wallet-note">{clearingText(summary.nearestEligibleAt, Date.now())}</span>
        ) : null}
      </div>
      <div className="wallet-card">
        <span className="wallet-muted">Lifetime earned</span>
        <strong className="wallet-amount">{balanceText(summary.lifetimeEarned)}</strong>
      </div>
    </div>
  );
}

function EarlyPayout({ shopId, status }: { shopId: string; status: PayoutStatus }) {
  const sending = useWalletStore((s) => s.earlySending);
  const [asking, setAsking] = useState(false);
  const [note, setNote] = useState("");
  const [error, setError] = useState<string | null>(null);
  const request = status.early_request;
  if (request) {
    return (
      <div className="wallet-early">
        <span>{earlyRequestText(request.requested_at ?? request.created_at)}</span>
        <Button
          variant="quiet"
          onClick={() =>
            void WalletFlow.withdrawEarly(shopId, request.id).then((failed) => showToast(failed ?? "Request withdrawn", failed ? "error" : "info"))
          }
        >
          Withdraw request
        </Button>
      </div>
    );
  }
  if (status.in_flight) return null;
  const send = async () => {
    const failed = await WalletFlow.askEarly(shopId, note);
    if (failed) return setError(failed);
    setAsking(false);
    setNote("");
    showToast("Sent. Our team will look at it.");
  };
  return (
    <>
      <button type="button" className="wallet-link" onClick={() => (setError(null), setAsking(true))}>
        Need it sooner? Ask to be paid early
      </button>
      {asking ? (
        <Dialog
          title="Ask to be paid early"
          onDismiss={() => setAsking(false)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setAsking(false)}>Cancel</Button>
              <Button busy={sending} onClick={() => void send()}>Send request</Button>
            </>
          }
        >
          <label className="wallet-field">
            Why do you need it early? (optional)
            <textarea rows={3} value={note} maxLength={500} onChange={(e) => setNote(e.target.value)} />
          </label>
          {error ? <p className="wallet-error" role="alert">{error}</p> : null}
        </Dialog>
      ) : null}
    </>
  );
}

function NextPayout({ shopId }: { shopId: string }) {
  const navigate = useNavigate();
  const status = useWalletStore((s) => s.payoutStatus);
  const failed = useWalletStore((s) => s.payoutStatusError);
  if (!status) return failed ? <p className="wallet-error">Couldn't load your next payout.</p> : null;
  const head = WalletPayoutText.headline(status);
  const minimum = PayoutBlocks.minimumLine(status);
  return (
    <section className="wallet-card wallet-next" aria-label="Next payout">
      <span className="wallet-muted">{head.title}</span>
      {head.line ? <strong className="wallet-amount">{head.line}</strong> : null}
      {PayoutBlocks.notices(status.blocks).map((n) => (
        <div key={n.code} className="wallet-notice" role="note">
          <strong>{n.title}</strong>
          <span>{n.text}</span>
          {n.action ? (
            <button type="button" className="wallet-link" onClick={() => void navigate(PAYOUT_METHODS_PATH)}>{n.action}</button>
          ) : null}
        </div>
      ))}
      {minimum ? <span className="wallet-note">{minimum}</span> : null}
      {status.rules ? (
        <>
          <span className="wallet-note">{PayoutRulesText.line(status.rules)}</span>
          <details className="wallet-how">
            <summary>How payouts work</summary>
            <ul>
              {PayoutRulesText.howItWorks(status.rules).map((l) => <li key={l}>{l}</li>)}
            </ul>
          </details>
        </>
      ) : null}
      <EarlyPayout shopId={shopId} status={status} />
    </section>
  );
}

function Filters({ shopId }: { shopId: string }) {
  const f = useWalletStore((s) => s.txFilters);
  return (
    <div className="wallet-filters">
      <label>
        <span className="wallet-muted">Type</span>
        <select value={f.type ?? ""} onChange={(e) => void WalletFlow.setFilters(shopId, { type: e.target.value || null })}>
          <option value="">All activity</option>
          {Object.entries(WALLET_TX_LABELS).map(([type, label]) => (
            <option key={type} value={type}>{label}</option>
          ))}
        </select>
      </label>
      <label>
        <span className="wallet-muted">From</span>
        <input type="date" value={f.startDate ?? ""} max={f.endDate ?? undefined}
          onChange={(e) => void WalletFlow.setFilters(shopId, { startDate: e.target.value || null })} />
      </label>
      <label>
        <span className="wallet-muted">To</span>
        <input type="date" value={f.endDate ?? ""} min={f.startDate ?? undefined}
          onChange={(e) => void WalletFlow.setFilters(shopId, { endDate: e.target.value || null })} />
      </label>
    </div>
  );
}

function Entries({ shopId }: { shopId: string }) {
  const s = useWalletStore();
  const filtered = s.txFilters.type !== null || s.txFilters.startDate !== null || s.txFilters.endDate !== null;
  if (s.txLoading && s.transactions.length === 0) {
    return <div className="wallet-loading" role="status" aria-label="Loading"><span className="ui-spinner" aria-hidden="true" /></div>;
  }
  if (s.transactions.length === 0) {
    if (s.txError) return <p className="wallet-error">Couldn't load your wallet's activity.</p>;
    return (
      <div className="wallet-empty">
        <strong>{filtered ? "No matching transactions" : "No transactions yet"}</strong>
        <span className="wallet-muted">{filtered ? "Try a different filter" : "Transactions appear as orders are settled"}</span>
      </div>
    );
  }
  return (
    <>
      <ul className="wallet-entries">
        {s.transactions.map((tx) => {
          const credit = WalletTxText.isCredit(tx);
          return (
            <li key={tx.id}>
              <button type="button" className="wallet-entry" onClick={() => WalletFlow.openTx(tx.id)}>
                <span className="wallet-entry-main">
                  <strong>{WalletTxText.title(tx)}</strong>
                  <span className="wallet-muted">{walletTimeText(tx.createdAt)}</span>
                </span>
                <span className={credit ? "wallet-credit" : "wallet-debit"}>{WalletTxText.amount(tx)}</span>
              </button>
            </li>
          );
        })}
      </ul>
      {s.txError ? <p className="wallet-error">Couldn't load more activity.</p> : null}
      {s.txHasMore ? (
        <Button variant="secondary" busy={s.txLoadingMore} onClick={() => void WalletFlow.loadMore(shopId)}>Load more</Button>
      ) : null}
    </>
  );
}

export function WalletScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const refreshing = useWalletStore((s) => s.isRefreshing);
  const failed = useWalletStore((s) => s.summaryError);
  const summary = useWalletStore((s) => s.summary);
  useEffect(() => {
    if (shopId) void WalletFlow.load(shopId);
  }, [shopId]);
  if (!shopId) return null;
  return (
    <main className="screen wallet-screen" data-page="Wallet">
      <div className="wallet-head">
        <div>
          <h1>Wallet</h1>
          <p className="wallet-muted">Earnings and payouts from online orders</p>
        </div>
        <Button variant="secondary" busy={refreshing} onClick={() => void WalletFlow.refresh(shopId)}>Refresh wallet</Button>
      </div>
      {failed && !summary ? <p className="wallet-error">Couldn't load your wallet. Check your connection and refresh.</p> : null}
      <AccountLine />
      <Balances />
      <NextPayout shopId={shopId} />
      <section className="wallet-activity" aria-label="Activity">
        <h2>Activity</h2>
        <Filters shopId={shopId} />
        <Entries shopId={shopId} />
      </section>
      <WalletEntryDetail shopId={shopId} />
    </main>
  );
}
