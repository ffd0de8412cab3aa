// Runs one status change from the products screen: the list shows the change at once, the write goes
// out through `ProductStatusMutationsRepo`, and a failure puts the list back and says why. Page thread
// only; the screen hands in how to patch and restore its rows.
import { PlainError } from "../api/errors";
import { ProductStatusMutationsRepo, type StatusTarget } from "../products/productStatus";
import { ItemStatusRules, ITEM_STATUS_COPY, type StatusAction } from "./itemStatusRules";

export interface StatusChangeHooks {
  /** Shows the change on screen before the write. */
  apply(): void;
  /** Puts the screen back after a failed write. */
  undo(): void;
  say(text: string, tone: "info" | "error"): void;
  /** Reads the product again once the write is done. */
  reload(): void;
}

async function run(call: () => Promise<void>, done: string, fallback: string, h: StatusChangeHooks): Promise<boolean> {
  h.apply();
  try {
    await call();
  } catch (e) {
    h.undo();
    h.say(PlainError.say(e, fallback), "error");
    return false;
  }
  h.say(done, "info");
  h.reload();
  return true;
}

export const ItemStatusActions = {
  product(t: StatusTarget, action: StatusAction, h: StatusChangeHooks): Promise<boolean> {
    return run(() => ProductStatusMutationsRepo.setActive(t, action === "reactivate"), ItemStatusRules.outcome("product", action), ItemStatusRules.failure("product", action), h);
  },

  variant(t: StatusTarget, optionId: string, action: StatusAction, h: StatusChangeHooks): Promise<boolean> {
    return run(
      () => ProductStatusMutationsRepo.setVariantActive(t, optionId, action === "reactivate"),
      ItemStatusRules.outcome("variant", action),
      ItemStatusRules.failure("variant", action),
      h,
    );
  },

  listed(t: StatusTarget, isPublic: boolean, h: StatusChangeHooks): Promise<boolean> {
    return run(() => ProductStatusMutationsRepo.setPublic(t, isPublic), ItemStatusRules.listedOutcome(isPublic), ITEM_STATUS_COPY.failListed, h);
  },
};
