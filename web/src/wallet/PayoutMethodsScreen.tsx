// The payout accounts page ("/dashboard/wallet/payout-methods", behind the e-mailed code check): the
// bank accounts that receive payouts, adding one, making one primary, removing one, and the payout
// transfers sent so far. Page thread only.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { AddPayoutAccountDialog } from "./AddPayoutAccountDialog";
import { AccountNumber, NAME_CHECK, isNameMatched, transferStatus, type PayoutMethod } from "./payoutAccountRules";
import { PayoutMethodsFlow, usePayoutMethodsStore } from "./payoutMethodsStore";
import { nairaText, walletTimeText } from "./walletTexts";
import "./wallet.css";

function AccountCard({ shopId, m }: { shopId: string; m: PayoutMethod }) {
  const settingPrimaryId = usePayoutMethodsStore((s) => s.settingPrimaryId);
  const archivingId = usePayoutMethodsStore((s) => s.archivingId);
  const flagged = m.nameMatchStatus != null && !isNameMatched(m.nameMatchStatus);
  const [confirming, setConfirming] = useState(false);
  return (
    <li className="payout-account" aria-label={`${m.bankName} ${AccountNumber.masked(m.accountNumber)}`}>
      <div className="payout-account-main">
        <strong>{m.bankName}</strong>
        <span className="wallet-muted">Account details</span>
        <span>{AccountNumber.masked(m.accountNumber)}</span>
        <span className="wallet-muted">Account name</span>
        <span>{m.accountName}</span>
        {flagged ? <span className="wallet-warn" role="note">{NAME_CHECK.flagged}</span> : null}
      </div>
      <div className="payout-account-actions">
        {m.isPrimary ? (
          <span className="payout-primary">Primary account</span>
        ) : (
          <Button variant="secondary" busy={settingPrimaryId === m.id} disabled={settingPrimaryId !== null}
            onClick={() => void PayoutMethodsFlow.makePrimary(shopId, m.id)}>
            Set as primary
          </Button>
        )}
        <Button variant="secondary" busy={archivingId === m.id} disabled={archivingId !== null} onClick={() => setConfirming(true)}>
          Remove account
        </Button>
      </div>
      {confirming ? (
        // Payouts stop reaching an account once it is removed: one more look before it goes.
        <Dialog
          title="Remove account"
          onDismiss={() => setConfirming(false)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setConfirming(false)}>Cancel</Button>
              <Button variant="danger" onClick={() => (setConfirming(false), void PayoutMethodsFlow.remove(shopId, m.id))}>Remove account</Button>
            </>
          }
        >
          <p>{m.bankName} · {AccountNumber.masked(m.accountNumber)}</p>
          <p className="wallet-muted">{m.accountName}</p>
        </Dialog>
      ) : null}
    </li>
  );
}

function Transfers({ shopId }: { shopId: string }) {
  const s = usePayoutMethodsStore();
  return (
    <section className="wallet-activity" aria-label="Payout transfers">
      <h2>Payout transfers</h2>
      {s.payoutsError ? <p className="wallet-error">{s.payoutsError}</p> : null}
      {!s.payoutsLoading && !s.payoutsError && s.payouts.length === 0 ? <p className="wallet-muted">Payouts appear here once processed.</p> : null}
      <ul className="wallet-entries">
        {s.payouts.map((p) => {
          const st = transferStatus(p.status);
          return (
            <li key={p.id} className="wallet-entry">
              <span className="wallet-entry-main">
                <strong>{nairaText(p.netAmount)}</strong>
                <span className="wallet-muted">
                  {[p.bankName, p.accountNumberLast4 ? `••••${p.accountNumberLast4}` : null, p.initiatedAt ? walletTimeText(p.initiatedAt) : null]
                    .filter(Boolean).join(" · ")}
                </span>
                {st.problem && p.failureReason ? <span className="wallet-error">{p.failureReason}</span> : null}
              </span>
              <span className={st.problem ? "payout-status payout-status-problem" : "payout-status"}>{st.label}</span>
            </li>
          );
        })}
      </ul>
      {s.payoutsHasMore ? (
        <Button variant="secondary" busy={s.payoutsLoadingMore} onClick={() => void PayoutMethodsFlow.loadPayouts(shopId, true)}>Load more</Button>
      ) : null}
    </section>
  );
}

export function PayoutMethodsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const navigate = useNavigate();
  const s = usePayoutMethodsStore();
  useEffect(() => {
    if (!shopId) return;
    void PayoutMethodsFlow.loadMethods(shopId);
    void PayoutMethodsFlow.loadPayouts(shopId);
  }, [shopId]);
  if (!shopId) return null;
  // A removed account stays archived on the server; the page lists the ones that can still be paid.
  const live = s.methods.filter((m) => m.status !== "archived");
  return (
    <main className="screen wallet-screen" data-page="Payment accounts">
      <div className="wallet-head">
        <div>
          <button type="button" className="wallet-link wallet-back" onClick={() => void navigate("/dashboard?tab=wallet")}>‹ Wallet</button>
          <h1>Payment accounts</h1>
          <p className="wallet-muted">Manage the bank accounts that receive your payouts.</p>
        </div>
        {live.length > 0 ? <Button onClick={() => void PayoutMethodsFlow.openAdd()}>Add account</Button> : null}
      </div>
      {s.methodsError ? <p className="wallet-error" role="alert">{s.methodsError}</p> : null}
      {s.actionError ? <p className="wallet-error" role="alert">{s.actionError}</p> : null}
      {s.methodsLoading && !s.methodsLoaded ? (
        <div className="wallet-loading" role="status" aria-label="Loading"><span className="ui-spinner" aria-hidden="true" /></div>
      ) : null}
      {s.methodsLoaded && live.length === 0 ? (
        <div className="wallet-empty wallet-card">
          <strong>No payment accounts</strong>
          <span className="wallet-muted">Add a bank account to receive payouts from your wallet.</span>
          <Button onClick={() => void PayoutMethodsFlow.openAdd()}>Add your first account</Button>
        </div>
      ) : null}
      <ul className="payout-accounts">
        {live.map((m) => <AccountCard key={m.id} shopId={shopId} m={m} />)}
      </ul>
      <Transfers shopId={shopId} />
      <AddPayoutAccountDialog shopId={shopId} />
    </main>
  );
}
