// What a local day is: the rule for every figure that counts from the computer's local midnight (the
// day summary and shift end, the home overview, the sales log's presets). Reports, the logs'
// comparison windows and product performance count on the shop's fixed clock instead (LagosDays). Pure.
//
// A local day runs from local midnight to the next local midnight in the time zone of the till's own
// clock, and times are compared as ISO UTC texts, as the shop database stores them. A day is therefore
// 23, 24 or 25 hours long where clocks change, and where a zone skips midnight it starts at the first
// moment that exists. The zone is a parameter (default: the device's) so that tests can name one.

const DAY_MS = 86_400_000;

export interface ShopDayRange {
  /** The day's first moment, ISO UTC (inclusive). */
  from: string;
  /** The next day's first moment, ISO UTC (exclusive). */
  to: string;
}

/** The device's time zone, as the clock shows it. */
export function deviceZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
}

const formats = new Map<string, Intl.DateTimeFormat>();

function wallFormat(zone: string): Intl.DateTimeFormat {
  let f = formats.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
      second: "numeric",
    });
    formats.set(zone, f);
  }
  return f;
}

interface Wall {
  y: number;
  m: number;
  d: number;
  ms: number;
}

/** The calendar day and time of day that the zone's clocks show at an instant. */
function wallAt(instant: number, zone: string): Wall {
  const parts: Record<string, number> = {};
  for (const p of wallFormat(zone).formatToParts(new Date(instant))) if (p.type !== "literal") parts[p.type] = Number(p.value);
  return { y: parts.year!, m: parts.month!, d: parts.day!, ms: ((parts.hour! % 24) * 3600 + parts.minute! * 60 + parts.second!) * 1000 };
}

/** How far the zone's clocks are ahead of UTC at an instant, whole seconds. */
function offsetAt(instant: number, zone: string): number {
  const w = wallAt(instant, zone);
  const asUtc = Date.UTC(w.y, w.m - 1, w.d) + w.ms;
  return asUtc - Math.floor(instant / 1000) * 1000;
}

/** The first moment of a calendar day in a zone (month 1-12; days past a month's end roll over). */
export function startOfDay(y: number, m: number, d: number, zone: string = deviceZone()): number {
  const midnight = Date.UTC(y, m - 1, d);
  const want = new Date(midnight);
  const sameDay = (t: number) => {
    const w = wallAt(t, zone);
    return w.y === want.getUTCFullYear() && w.m === want.getUTCMonth() + 1 && w.d === want.getUTCDate();
  };
  // Midnight read with the offsets on either side of it; where midnight falls in a skipped hour,
  // only the later reading lands on the day, and it is the day's first moment.
  const guesses = [offsetAt(midnight - DAY_MS / 2, zone), offsetAt(midnight + DAY_MS / 2, zone)].map((o) => midnight - o);
  const onDay = guesses.filter(sameDay).sort((a, b) => a - b);
  return onDay[0] ?? midnight - offsetAt(midnight, zone);
}

/** The shop day an instant falls in, as its calendar date (year, month 1-12, day). */
export function shopDate(instant: number, zone: string = deviceZone()): { y: number; m: number; d: number } {
  const { y, m, d } = wallAt(instant, zone);
  return { y, m, d };
}

/** The shop day an instant falls in, and every day `offsetDays` after (negative: before) it. */
export function shopDayRange(instant: number, zone: string = deviceZone(), offsetDays = 0): ShopDayRange {
  const { y, m, d } = shopDate(instant, zone);
  return {
    from: new Date(startOfDay(y, m, d + offsetDays, zone)).toISOString(),
    to: new Date(startOfDay(y, m, d + offsetDays + 1, zone)).toISOString(),
  };
}

/** "YYYY-MM-DD" of the shop day an instant falls in. */
export function shopDayKey(instant: number, zone: string = deviceZone()): string {
  const { y, m, d } = shopDate(instant, zone);
  return `${String(y).padStart(4, "0")}-${String(m).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
}
