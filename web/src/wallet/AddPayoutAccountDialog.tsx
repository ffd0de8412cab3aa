// Adding a payout account in three steps: the bank, the account number with its look-up, and the
// review of the name the bank holds. Page thread only; state in the payout accounts store.
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { AccountNumber, NAME_CHECK, NUBAN_LENGTH, filterBanks, isNameMatched } from "./payoutAccountRules";
import { PAYOUT_TEXTS, PayoutMethodsFlow, usePayoutMethodsStore } from "./payoutMethodsStore";

function BankStep() {
  const s = usePayoutMethodsStore();
  const banks = filterBanks(s.bankList, s.bankSearchQuery);
  return (
    <div className="payout-add-step">
      <label className="wallet-field">
        Search banks
        <input type="search" value={s.bankSearchQuery} autoFocus placeholder="Search banks" onChange={(e) => PayoutMethodsFlow.setBankSearch(e.target.value)} />
      </label>
      {s.bankListLoading ? <div className="wallet-loading" role="status" aria-label="Loading"><span className="ui-spinner" aria-hidden="true" /></div> : null}
      {s.bankListError ? <p className="wallet-error" role="alert">{s.bankListError}</p> : null}
      {!s.bankListLoading && !s.bankListError && s.bankList.length === 0 ? <p className="wallet-muted">No banks available</p> : null}
      {s.bankList.length > 0 && banks.length === 0 ? <p className="wallet-muted">No banks match your search</p> : null}
      <ul className="payout-banks" aria-label="Banks">
        {banks.map((b) => (
          <li key={b.code}>
            <button type="button" onClick={() => PayoutMethodsFlow.chooseBank(b)}>{b.name}</button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function AccountStep({ shopId }: { shopId: string }) {
  const s = usePayoutMethodsStore();
  const valid = AccountNumber.isValid(s.addDraft.accountNumber);
  return (
    <form
      className="payout-add-step"
      onSubmit={(e) => {
        e.preventDefault();
        void PayoutMethodsFlow.lookUp(shopId);
      }}
    >
      <p className="payout-bank-chosen">
        <strong>{s.addDraft.bankName}</strong>
        <button type="button" className="wallet-link" onClick={() => PayoutMethodsFlow.back("bank")}>Change bank</button>
      </p>
      <label className="wallet-field">
        Account number
        <input
          inputMode="numeric"
          data-digits="code"
          autoComplete="off"
          autoFocus
          value={s.addDraft.accountNumber}
          onChange={(e) => PayoutMethodsFlow.setAccountNumber(e.target.value)}
          aria-describedby="payout-nuban-hint"
        />
      </label>
      <span id="payout-nuban-hint" className="wallet-muted">Enter the 10-digit NUBAN account number for this bank.</span>
      <span className="wallet-muted" aria-live="polite">{s.addDraft.accountNumber.length}/{NUBAN_LENGTH}</span>
      {s.resolveError ? <p className="wallet-error" role="alert">{s.resolveError}</p> : null}
      <Button type="submit" busy={s.isResolving} disabled={!valid}>
        {s.isResolving ? "Looking up account..." : "Look up account"}
      </Button>
    </form>
  );
}

function ConfirmStep() {
  const s = usePayoutMethodsStore();
  const d = s.addDraft;
  const check = isNameMatched(d.nameMatchStatus) ? NAME_CHECK.matched : NAME_CHECK.mismatch;
  return (
    <div className="payout-add-step">
      <dl className="wallet-lines">
        <div>
          <dt>Bank</dt>
          <dd>{d.bankName}</dd>
        </div>
        <div>
          <dt>Account number</dt>
          <dd>{d.accountNumber}</dd>
        </div>
        <div>
          <dt>Account name</dt>
          <dd><strong>{d.resolvedName}</strong></dd>
        </div>
      </dl>
      <div className={isNameMatched(d.nameMatchStatus) ? "wallet-notice wallet-notice-ok" : "wallet-notice"} role="note">
        <strong>{check.title}</strong>
        <span>{check.text}</span>
      </div>
      {s.submitError ? <p className="wallet-error" role="alert">{s.submitError}</p> : null}
    </div>
  );
}

const TITLES = { bank: "Select bank", account: "Account details", confirm: "Review & confirm" } as const;

export function AddPayoutAccountDialog({ shopId }: { shopId: string }) {
  const s = usePayoutMethodsStore();
  if (!s.isAddOpen) return null;
  const add = async () => {
    if (await PayoutMethodsFlow.submit(shopId)) showToast(PAYOUT_TEXTS.added);
  };
  const busy = s.isResolving || s.isSubmitting;
  const actions = (
    <>
      {s.addStep === "account" ? <Button variant="secondary" onClick={() => PayoutMethodsFlow.back("bank")}>Back</Button> : null}
      {s.addStep === "confirm" ? (
        <Button variant="secondary" disabled={s.isSubmitting} onClick={() => PayoutMethodsFlow.back("account")}>Back</Button>
      ) : null}
      <Button variant="secondary" disabled={busy} onClick={() => PayoutMethodsFlow.closeAdd()}>Cancel</Button>
      {s.addStep === "confirm" ? (
        <Button busy={s.isSubmitting} onClick={() => void add()}>{s.isSubmitting ? "Adding account..." : "Add account"}</Button>
      ) : null}
    </>
  );
  return (
    <Dialog title={TITLES[s.addStep]} onDismiss={busy ? undefined : () => PayoutMethodsFlow.closeAdd()} ignoreOutsideClick actions={actions}>
      {s.addStep === "bank" ? <BankStep /> : null}
      {s.addStep === "account" ? <AccountStep shopId={shopId} /> : null}
      {s.addStep === "confirm" ? <ConfirmStep /> : null}
    </Dialog>
  );
}
