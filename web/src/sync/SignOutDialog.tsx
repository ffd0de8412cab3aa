import { SyncConflictActions } from "./conflictsStore";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import type { UnsentSummary } from "./unsent";
import { UnsentActions } from "./unsentActions";
import { StepIcon } from "./unsentIcons";
import { useUnsentStore, type SignOutCheck } from "./unsentStore";
import { UnsentText } from "./unsentText";
import "./unsent.css";

const PLACE = "this computer";

export interface SignOutDialogViewProps {
  check: SignOutCheck;
  summary: UnsentSummary;
  selectedShopId: string | null;
  money: (amount: number) => string;
  onCancel: () => void;
  onRetry: () => void;
  onSignOutAnyway: () => void;
  onReviewConflicts: () => void;
}

/** The check as the person sees it; the container below feeds it from the state holders. */
export function SignOutDialogView({ check, summary, selectedShopId, money, onCancel, onRetry, onSignOutAnyway, onReviewConflicts }: SignOutDialogViewProps) {
  const { step } = check;
  const { title, body } = UnsentText.signOutCheck(step, summary, check.sendingShop, PLACE);
  const done = step === "done";
  const shops = done ? [] : summary.shops.filter((s) => s.waiting > 0 || s.stuck > 0);
  const selectedHasConflicts = summary.shops.some((s) => s.shopId === selectedShopId && s.conflicts > 0);
  const actions = done ? undefined : (
    <>
      {step === "stuck" && selectedHasConflicts ? (
        <Button variant="quiet" onClick={onReviewConflicts}>
          Review conflicts instead
        </Button>
      ) : null}
      <Button variant="secondary" onClick={onCancel}>
        {step === "sending" ? "Stay signed in" : "Cancel"}
      </Button>
      {step === "offline" || step === "failed" ? (
        <Button variant={step === "failed" ? "secondary" : "primary"} onClick={onRetry}>
          Try again
        </Button>
      ) : null}
      {step === "failed" ? (
        <Button variant="danger" onClick={onSignOutAnyway}>
          Sign out anyway
        </Button>
      ) : null}
      {step === "stuck" ? (
        <Button variant="danger" onClick={onSignOutAnyway}>
          Sign out
        </Button>
      ) : null}
    </>
  );
  return (
    <Dialog title={title} icon={<StepIcon step={step} />} actions={actions} onDismiss={done ? undefined : onCancel} ignoreOutsideClick>
      <p className="unsent-dialog-body">{body}</p>
      {shops.length > 0 ? (
        <ul className="unsent-shop-list" aria-label="Shops with unsent changes">
          {shops.map((s) => {
            const kinds = UnsentText.kinds(s.kinds, money);
            const blocked = check.blockedShops.includes(s.shopId);
            return (
              <li key={s.shopId}>
                <span className="unsent-shop-name">{s.shopName}</span>
                {kinds || blocked ? (
                  <span className="unsent-shop-kinds">
                    {kinds}
                    {blocked ? " · no longer your shop" : ""}
                  </span>
                ) : null}
                {s.stuck > 0 ? <span className="unsent-shop-refused">{`${UnsentText.changes(s.stuck)} refused`}</span> : null}
                {s.refusedCodes.map((r, i) => (
                  <span key={i} className="unsent-refused-code">
                    {UnsentText.refusedCode(r)}
                  </span>
                ))}
              </li>
            );
          })}
        </ul>
      ) : null}
    </Dialog>
  );
}

/** The dialog that stands between the person and sign-out while changes are unsent. */
export function SignOutDialog() {
  const check = useUnsentStore((s) => s.check);
  const summary = useUnsentStore((s) => s.summary);
  const selectedShopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  if (!check) return null;
  return (
    <SignOutDialogView
      check={check}
      summary={summary}
      selectedShopId={selectedShopId}
      money={(amount) => Helpers.currencyFormat(amount, currency)}
      onCancel={UnsentActions.cancelCheck}
      onRetry={() => void UnsentActions.retryCheck()}
      onSignOutAnyway={UnsentActions.signOutAnyway}
      onReviewConflicts={() => {
        UnsentActions.cancelCheck();
        SyncConflictActions.open();
      }}
    />
  );
}
