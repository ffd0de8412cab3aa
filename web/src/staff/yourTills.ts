// The "Your tills" dialog's rows and texts. Pure; times are read in the device's local zone.
import type { PinPerson, PinStatus } from "./pinRules";

export interface TillRow {
  id: string;
  name: string;
  location: string | null;
  allowed: boolean;
  until: string | null;
  selling: boolean;
}

export const YOUR_TILLS_CHOICES: ReadonlyArray<{ hours: number; label: string }> = [
  { hours: 1, label: "1 hr" },
  { hours: 4, label: "4 hrs" },
  { hours: 8, label: "8 hrs" },
  { hours: 0, label: "Always" },
];

export const YOUR_TILLS_COPY = {
  entry: "Your tills",
  menuLine: "Pick the tills your name shows on",
  entryBlocked: "Your PIN and tills",
  title: "Your tills",
  why: "Your name only shows on the tills you add here. Nobody can use your PIN anywhere else.",
  tills: "Tills in this shop",
  pin: "My PIN",
  pinSet: "Set",
  pinNotSet: "Not set yet",
  pinChange: "Change",
  pinAdd: "Set PIN",
  pinChecking: "Checking…",
  pinCheckFailed: "Couldn't check your PIN",
  none: "This shop has no tills yet.",
  loadFailed: "Couldn't load your tills.",
  retry: "Try again",
  remove: "Remove",
  off: "Not added",
  always: "Added · always",
  until: (time: string) => `Added · until ${time}`,
  sellingNow: "You're signed in here",
  close: "Done",
  removed: (name: string) => `Removed from ${name}.`,
} as const;

export function readTills(raw: unknown): TillRow[] {
  const list = typeof raw === "object" && raw !== null ? (raw as { tills?: unknown }).tills : undefined;
  if (!Array.isArray(list)) return [];
  return list
    .filter((t): t is Record<string, unknown> => typeof t === "object" && t !== null && typeof (t as { id?: unknown }).id === "string")
    .map((t) => ({
      id: String(t.id),
      name: typeof t.name === "string" ? t.name : "",
      location: typeof t.location === "string" && t.location !== "" ? t.location : null,
      allowed: t.allowed === true,
      until: typeof t.until === "string" && t.until !== "" ? t.until : null,
      selling: t.selling === true,
    }));
}

export type PinRowAction = "change" | "add" | "retry" | null;

export const YourTillsRules = {
  line(till: TillRow, now: Date): string {
    if (!till.allowed) return YOUR_TILLS_COPY.off;
    if (!till.until) return YOUR_TILLS_COPY.always;
    const at = new Date(till.until);
    if (Number.isNaN(at.getTime())) return YOUR_TILLS_COPY.always;
    const time = `${at.getHours()}:${String(at.getMinutes()).padStart(2, "0")}`;
    const sameDay = at.getFullYear() === now.getFullYear() && at.getMonth() === now.getMonth() && at.getDate() === now.getDate();
    return YOUR_TILLS_COPY.until(sameDay ? time : `${time} tomorrow`);
  },

  pinRow(status: PinStatus | null, me: PinPerson | null, loading: boolean, loadError: string | null): { line: string; action: PinRowAction; label: string | null } {
    if (loading || (!status && !loadError)) return { line: YOUR_TILLS_COPY.pinChecking, action: null, label: null };
    if (loadError || !status) return { line: YOUR_TILLS_COPY.pinCheckFailed, action: "retry", label: YOUR_TILLS_COPY.retry };
    return me?.hasPin
      ? { line: YOUR_TILLS_COPY.pinSet, action: "change", label: YOUR_TILLS_COPY.pinChange }
      : { line: YOUR_TILLS_COPY.pinNotSet, action: "add", label: YOUR_TILLS_COPY.pinAdd };
  },

  name(till: TillRow): string {
    return till.location ? `${till.name} · ${till.location}` : till.name;
  },
};
