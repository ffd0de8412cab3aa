// The words of deleting, restoring and losing access, shared with the shop handover screens.

/** Refusals by the backend's error code. */
export const OWNERSHIP_ERROR_COPY: Readonly<Record<string, string>> = {
  reauth_required: "Enter the code we emailed you.",
  reauth_invalid: "That code is wrong or has expired. Send a new one.",
  confirm_name_mismatch: "Type the shop's name exactly as it's shown.",
  deletion_blocked: "Something still needs sorting out first. See the list above.",
  deletion_pending: "This is already being deleted.",
  not_owner: "Only the shop's owner can do this.",
  transfer_missing: "Start a handover for that shop first.",
  transfer_not_member: "Pick someone who works in this shop.",
  transfer_to_self: "You already own this shop.",
  transfer_exists: "This shop already has a handover in progress.",
  transfer_not_found: "That handover no longer exists.",
  transfer_closed: "That handover has already ended.",
  transfer_expired: "That offer has expired.",
  nothing_to_restore: "There's nothing to restore.",
  restore_window_closed: "The 30 days to restore have passed.",
  restore_with_account: "This shop comes back when you restore your account.",
};

export const OWNERSHIP_FALLBACK_ERROR = "Something went wrong. Try again.";

export type AccessLostReason =
  | "shop_deleted"
  | "member_removed"
  | "shop_pending_deletion"
  | "shop_unavailable"
  | "account_deleted"
  | "device_removed";

export const ACCESS_LOST_COPY: Readonly<Record<AccessLostReason, string>> = {
  shop_deleted: "This shop was deleted.",
  member_removed: "You no longer have access to this shop.",
  shop_pending_deletion: "This shop was deleted. Restore it from your shop list.",
  shop_unavailable: "You no longer have access to this shop.",
  account_deleted: "Your account was deleted.",
  device_removed: "This device was removed from the shop. Ask the owner to add it again.",
};

export const ACCESS_CHANGED_COPY = {
  nowOwner: "You now own this shop.",
  noLongerOwner: "This shop has a new owner. Your access has been updated.",
} as const;

export const LOST_SHOP_DIALOG_COPY = {
  deletedTitle: "This shop was deleted",
  removedTitle: "You no longer have access",
  body: (name: string) => `${name} isn't available any more. Choose a shop to keep working.`,
  ownerBody: (name: string) => `You can restore ${name} from your shop list, or choose another shop.`,
  action: "Choose a shop",
} as const;

export const LOST_SHOP_NAME_UNKNOWN = "The shop you last opened";

export const LOST_SHOP_DELETED_REASONS: readonly string[] = ["shop_deleted", "shop_pending_deletion"];

export const DELETION_COPY = {
  shopDeleted: (days: number) => `Shop deleted. You can restore it for ${days} days.`,
  accountDeleted: "Account deleted. Sign in within 30 days to restore it.",
  accountBack: "Your account is back",
  accountGone: "Your account was deleted.",
  confirmLabel: (name: string) => `Type "${name}" to confirm`,
  deleteShop: "Delete shop",
  deleteAccount: "Delete my account",
  youLeave: "You'll leave",
  shopsYouOwn: "Shops you own",
  fateTransfer: "Its handover finishes as planned.",
  fateLiveHandover: "A handover is running, so it can't be deleted. Hand it over instead.",
  fateDelete: "Deleted with your account. To keep it, start a handover in its settings first.",
  pendingTitle: "Your account is being deleted",
  pendingBody: (days: number) =>
    `It goes for good in ${days} ${days === 1 ? "day" : "days"}. Restore it to keep using Brenvik with your shops as they were.`,
  restoreAccount: "Restore my account",
  signOut: "Sign out",
} as const;
