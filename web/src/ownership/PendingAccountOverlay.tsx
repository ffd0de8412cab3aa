// Stands over every page while the account is being deleted: restore it, or sign out.
import { useNavigate } from "react-router";
import { Auth } from "../app/sessionLifecycle";
import { Button } from "../ui/Button";
import { blockingOverlayRef } from "../ui/blockingOverlay";
import { showToast } from "../ui/toast";
import { DELETION_COPY } from "./ownershipCopy";
import { OwnershipRules } from "./ownershipRules";
import { useOwnershipStore } from "./ownershipStore";
import { RestoreActions } from "./restoreActions";
import "./ownership.css";

export function PendingAccountOverlay() {
  const purgeAfter = useOwnershipStore((s) => s.accountPurgeAfter);
  const restoring = useOwnershipStore((s) => s.isRestoringAccount);
  const error = useOwnershipStore((s) => s.error);
  const navigate = useNavigate();
  if (!purgeAfter) return null;
  const restore = async () => {
    if (!(await RestoreActions.restoreAccount())) return;
    showToast(DELETION_COPY.accountBack);
    window.location.reload();
  };
  const signOut = () => {
    RestoreActions.setPendingAccount(null);
    void Auth.signoutNow((path) => void navigate(path));
  };
  return (
    <div className="ownership-overlay" ref={blockingOverlayRef} role="dialog" aria-modal="true" aria-labelledby="pending-account-title">
      <div className="ownership-overlay-card">
        <h2 id="pending-account-title">{DELETION_COPY.pendingTitle}</h2>
        <p>{DELETION_COPY.pendingBody(OwnershipRules.daysLeft(purgeAfter, Date.now()))}</p>
        {error ? <p className="ownership-error" role="alert">{error}</p> : null}
        <div className="ownership-actions">
          <Button variant="secondary" onClick={signOut}>{DELETION_COPY.signOut}</Button>
          <Button busy={restoring} onClick={() => void restore()}>{DELETION_COPY.restoreAccount}</Button>
        </div>
      </div>
    </div>
  );
}
