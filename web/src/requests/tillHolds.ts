// The till's refusal of held products, joined to the holds the requests follow. Page thread only; the
// lookup reads the asks store at each add, so a hold placed or resumed elsewhere counts at once.
import { ProductSelectorActions, type StaffHold } from "../selling/cartStore";
import { AskFormat, AskHolds } from "./askRules";
import { useAsksStore } from "./asksStore";

/** The hold on an item or one of its variants, in the words the till shows; null when it may be sold. */
export function staffHoldOf(itemId: string, optionId: string | null): StaffHold | null {
  const hold = AskHolds.of(useAsksStore.getState().holds, itemId, optionId);
  if (!hold) return null;
  return { holderFirstName: AskFormat.first(hold.by.name), note: hold.reason.trim() || null };
}

export function joinTillHolds(): void {
  ProductSelectorActions.setHoldLookup(staffHoldOf);
}
