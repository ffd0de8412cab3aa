// The account menu's items for the selling mode, in their order, and the roads of its items that
// take more than one step. The menu itself belongs to the dashboard header; it lists and runs them.
import { showToast } from "../ui/toast";
import { AWAY_LOCK_COPY } from "./awayLockRules";
import { AwayLockActions } from "./awayLockStore";
import { PinActions } from "./pinsStore";
import { SELLING_COPY, SellingRules } from "./sellingRules";
import { SellingActions, useSellingStore } from "./sellingStore";

export type AccountMenuItem =
  | "Lock screen"
  | "End shift"
  | "My PIN"
  | "Help and support"
  | "Turn off shared device"
  | "Profile"
  | "Your tills"
  | "Use as shared device"
  | "Switch shop"
  | "Sign out";

export interface AccountMenuFacts {
  isOn: boolean;
  isTill: boolean;
  isOwner: boolean;
  mayManageStaff: boolean;
  seller: { isOwner: boolean } | null;
}

export function accountMenuItems(f: AccountMenuFacts): AccountMenuItem[] {
  if (f.isOn) {
    const items: AccountMenuItem[] = ["Lock screen", "End shift", "My PIN", "Help and support"];
    if (!f.isTill && SellingRules.canTurnOff(f.seller, f.mayManageStaff)) items.push("Turn off shared device");
    return items;
  }
  const items: AccountMenuItem[] = ["Profile", "My PIN", "Your tills", "Lock screen"];
  if (!f.isTill && SellingRules.canShare(f.isOwner, f.mayManageStaff)) items.push("Use as shared device");
  items.push("Switch shop", "Help and support", "Sign out");
  return items;
}

/** "Use as shared device" after its confirmation: without a PIN of one's own, set one first, then on. */
export async function turnOnFromMenu(): Promise<void> {
  const answer = await SellingActions.turnOn();
  if (answer !== "needsPin") return;
  showToast(SELLING_COPY.needsPin);
  PinActions.openMine(() => void SellingActions.turnOn());
}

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
