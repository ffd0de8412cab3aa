import { useState } from "react";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { AWAY_LOCK_COPY } from "./awayLockRules";
import { AwayLockActions } from "./awayLockStore";
import { PinActions } from "./pinsStore";
import { SellingActions, useSellingStore } from "./sellingStore";

/**
 * "Lock screen": with the shared-device mode on, the seller's turn ends and the staff picker comes
 * back for the next person; otherwise the away lock, and without a PIN of one's own, set one first
 * and lock once it is saved.
 */
export async function lockFromMenu(): Promise<void> {
  if (useSellingStore.getState().isOn) return SellingActions.lock();
  const answer = await AwayLockActions.lock();
  if (answer === "needsPin") {
    showToast(AWAY_LOCK_COPY.needsPin);
    PinActions.openMine(() => void AwayLockActions.lock());
  } else if (answer === "failed") {
    showToast("Couldn't lock the screen. Try again.", "error");
  }
}

export function LockScreenButton() {
  const [busy, setBusy] = useState(false);
  return (
    <Button
      variant="secondary"
      busy={busy}
      title={AWAY_LOCK_COPY.entryHint}
      onClick={() => {
        setBusy(true);
        void lockFromMenu().finally(() => setBusy(false));
      }}
    >
      {AWAY_LOCK_COPY.entry}
    </Button>
  );
}
