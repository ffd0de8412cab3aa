// How an invitation's answer reads to the person, and the invitation's badge. Pure: no React, no bridge.
import { ApiError } from "../api/errors";

/** An invitation waiting for the signed-in person (the server's list, or the local table's rows). */
export interface PendingInvite {
  id: string;
  shop_id: string;
  shop_name: string;
  invited_by: string;
  role_name: string;
  created_at: string;
}

export const INVITE_TEXTS = {
  loadFailed: "Could not load invites.",
  offline: "You are offline",
  expired: "This invite has expired. Ask the shop to send a new one.",
  alreadyMember: "You're already a member of this shop.",
  suspended: "Your access to this shop is suspended. Ask the owner to reactivate you.",
  acceptFailed: "Couldn't accept the invite. Please try again.",
  declined: "Invite declined.",
  declineFailed: "Couldn't decline the invite. Please try again.",
  notOpened: "You're in, but the shop didn't open. Pick it from Switch Shop.",
  unknownShop: "Unknown Shop",
  joined: (shopName: string) => `You joined ${shopName || "the shop"}.`,
} as const;

/** Badge colours, picked by the first character's code. */
export const INVITE_BADGE_COLOURS = 5;

const statusOf = (error: unknown): number | null => {
  const s = (error as { status?: unknown } | null)?.status;
  return ApiError.is(error) && typeof s === "number" ? s : null;
};

export const InviteAcceptOutcome = {
  /** Whether a refused acceptance means the invitation is gone, and the sentence shown. */
  describe(error: unknown): { isGone: boolean; message: string } {
    switch (statusOf(error)) {
      case 404:
        return { isGone: true, message: INVITE_TEXTS.expired };
      case 409:
        return { isGone: true, message: INVITE_TEXTS.alreadyMember };
      case 403:
        return { isGone: false, message: INVITE_TEXTS.suspended };
      default:
        return { isGone: false, message: INVITE_TEXTS.acceptFailed };
    }
  },
  /** A decline of an invitation that no longer exists: the error, or the API error it wraps, is a 404. */
  declineFoundNothing(error: unknown): boolean {
    if (statusOf(error) === 404) return true;
    return statusOf((error as { cause?: unknown } | null)?.cause) === 404;
  },
};

export const InviteBadge = {
  letter: (shopName: string): string => (shopName.trim() ? shopName.trim()[0]!.toUpperCase() : "?"),
  colour: (shopName: string): number => (shopName ? shopName.codePointAt(0)! % INVITE_BADGE_COLOURS : 0),
};

/** The server's answer (an array, or `invites`/`data` around one) as invitations. */
export function invitesFromAnswer(answer: unknown): PendingInvite[] {
  const a = answer as { invites?: unknown; data?: unknown } | unknown[] | null;
  const list = Array.isArray(a) ? a : Array.isArray(a?.invites) ? a.invites : Array.isArray(a?.data) ? a.data : [];
  const str = (v: unknown) => (typeof v === "string" ? v : "");
  return (list as Array<Record<string, unknown>>)
    .filter((r) => r && typeof r.id === "string")
    .map((r) => ({
      id: str(r.id), shop_id: str(r.shop_id), shop_name: str(r.shop_name), invited_by: str(r.invited_by),
      role_name: str(r.role_name), created_at: str(r.created_at),
    }));
}
