// Handing a shop over to someone who works in it: what a handover says to each side. Pure. Its
// refusals, change-of-owner texts and code rules are the ownership screens' (`ownership/`).

export type HandoverStatus = "pending" | "accepted" | "completed" | "declined" | "cancelled" | "expired";

/** A handover as the server shows it. */
export interface Handover {
  id: string;
  status: HandoverStatus;
  shop_id?: string;
  shop_name?: string;
  to_user_id?: string;
  to_name: string;
  from_name: string;
  /** When the shop changes hands (ISO text), once accepted. */
  effective_at: string | null;
  /** A server note shown instead of the computed status while accepted. */
  hold_note: string | null;
}

export const HANDOVER_COPY = {
  nobody: "No one else works here yet. Invite them as staff first.",
  offerSent: (name: string) => `Offer sent to ${name}`,
  stopTitle: "Stop this handover?",
  stopBody: (name: string) => `The shop stays yours and ${name} won't become the owner. We'll let them know.`,
  stopYes: "Stop handover",
  stopNo: "Keep going",
  stopped: "Handover stopped. The shop stays yours.",
  stopFailed: "Couldn't stop the handover",
  accepted: "Accepted. The shop becomes yours after a 72-hour wait.",
  declined: "Offer declined",
  declineFailed: "Couldn't decline the offer",
  ownerPending: "Nothing changes unless they accept. You can stop it any time.",
  ownerAccepted: "You're still the owner until then and can stop it any time before.",
  fallback: "Something went wrong. Try again.",
} as const;

export type Viewer = "owner" | "offered";

const WHEN: Intl.DateTimeFormatOptions = { weekday: "short", day: "numeric", month: "short", hour: "2-digit", minute: "2-digit", hourCycle: "h23" };

/**
 * A short weekday, day, month and time ("Thu 17 Dec, 10:05"), as the person's clock shows it (or in
 * `timeZone`); put together from its parts, since engines punctuate the whole differently.
 */
export function formatWhen(iso: string, timeZone?: string): string {
  const parts = new Intl.DateTimeFormat("en-GB", timeZone ? { ...WHEN, timeZone } : WHEN).formatToParts(new Date(iso));
  const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? "";
  return `${part("weekday")} ${part("day")} ${part("month")}, ${part("hour")}:${part("minute")}`;
}

export const OwnershipRules = {
  /** The status line of a handover for the owner or for the person it is offered to. */
  statusText(h: Handover, viewer: Viewer, now: number, timeZone?: string): string {
    const effective = h.effective_at === null ? NaN : Date.parse(h.effective_at);
    if (h.status === "pending") return viewer === "offered" ? `From ${h.from_name}` : `Waiting for ${h.to_name} to accept`;
    if (h.status === "accepted") {
      if (h.hold_note) return h.hold_note;
      const due = !Number.isFinite(effective) || effective <= now;
      if (viewer === "offered") return due ? "Moving to you" : `Yours on ${formatWhen(h.effective_at!, timeZone)}`;
      return due ? `Moving to ${h.to_name}` : `Becomes ${h.to_name}'s on ${formatWhen(h.effective_at!, timeZone)}`;
    }
    if (h.status === "completed") return `Now owned by ${h.to_name}`;
    if (h.status === "declined") return `${h.to_name} declined`;
    if (h.status === "cancelled") return "Stopped";
    return "The offer expired";
  },

  /** The owner's reassurance under a handover still in progress. */
  ownerNote(h: Handover): string | null {
    if (h.status === "pending") return HANDOVER_COPY.ownerPending;
    if (h.status === "accepted") return HANDOVER_COPY.ownerAccepted;
    return null;
  },

  inProgress: (h: Handover | null | undefined): boolean => h != null && (h.status === "pending" || h.status === "accepted"),
};
