// Dates on receipts and invoices. Stored times come from SQLite ("2026-12-12 14:05:00"), from the
// backend (microseconds, "+01" offsets) and from the till itself; all are read the same way here.

/** A stored time as a Date; an unreadable one counts as now. */
export function readDocTime(text: string | null | undefined, now: Date = new Date()): Date {
  if (!text) return now;
  const normal = String(text)
    .trim()
    .replace(/^(\d{4}-\d{2}-\d{2}) (?=\d)/, "$1T")
    .replace(/(\.\d{3})\d+/, "$1")
    .replace(/([+-]\d{2})$/, "$1:00");
  const t = new Date(normal);
  return Number.isNaN(t.getTime()) ? now : t;
}

// Formatters are made per call: a document is built rarely, and a kept one would hold on to the time
// zone of the moment it was made.
const DAY: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", year: "numeric" };
const DAY_TIME: Intl.DateTimeFormatOptions = { ...DAY, hour: "2-digit", minute: "2-digit" };

/** "12 Dec 2026, 14:05" in local time. */
export function receiptDateTime(text: string | null | undefined, now?: Date): string {
  return readDocTime(text, now).toLocaleString("en-GB", DAY_TIME);
}

/** "12 Dec 2026" in local time. */
export function receiptDay(text: string | null | undefined, now?: Date): string {
  return readDocTime(text, now).toLocaleDateString("en-GB", DAY);
}

/** A local day "12 Dec 2026". */
export function formatDay(d: Date): string {
  return d.toLocaleDateString("en-GB", DAY);
}

/** A due day "YYYY-MM-DD" as local midnight of that calendar day; null when it is not one. */
export function localCalendarDay(day: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(day ?? "");
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return Number.isNaN(d.getTime()) ? null : d;
}
