import { useEffect, useMemo } from "react";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { blockingOverlayRef } from "../ui/blockingOverlay";
import { AWAY_LOCK_COPY, AwayLockRules } from "./awayLockRules";
import { AwayLockActions, lockedPerson, useAwayLockStore } from "./awayLockStore";
import { PinPad } from "./PinPad";
import { PinRules } from "./pinRules";
import { usePinsStore } from "./pinsStore";
import { useSellingStore } from "./sellingStore";
import "./awayLock.css";

/** Covers the whole application while locked; nothing dismisses it but the person's PIN. */
export function AwayLockScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const accountId = useAuthStore((s) => s.session?.user.id ?? null);
  const sellerId = useSellingStore((s) => s.seller?.userId ?? null);
  useEffect(() => AwayLockActions.restore(), [shopId, accountId, sellerId]);

  const state = useAwayLockStore();
  usePinsStore((s) => s.status);
  const person = lockedPerson();
  const keys = useMemo(() => PinRules.padKeys(person?.shuffle === true), [person?.id, person?.shuffle]);
  if (!state.isLocked) return null;
  return (
    <div className="away-lock" ref={blockingOverlayRef} role="dialog" aria-modal="true" aria-labelledby="away-lock-title">
      <div className="away-lock-card">
        <h2 id="away-lock-title">{person?.name || AWAY_LOCK_COPY.title}</h2>
        <p className={state.error && !state.isChecking ? "away-lock-line away-lock-error" : "away-lock-line"} aria-live="polite">
          {AwayLockRules.line(state)}
        </p>
        <PinPad
          keys={keys}
          length={PinRules.digits(person)}
          typed={state.entry.length}
          disabled={state.isChecking}
          onKey={AwayLockActions.press}
        />
      </div>
    </div>
  );
}
