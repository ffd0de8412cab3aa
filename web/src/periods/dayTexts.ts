// Calendar arithmetic on day texts "YYYY-MM-DD". Counted on UTC dates, so no zone has a say in how
// many days lie between two dates; which instants a day covers is the clock's business (LagosDays for
// the shop's clock, LocalDays for the computer's). Pure.

const DAY_MS = 86_400_000;

/** A day text's calendar parts (month 1-12). Throws on anything that is not a real "YYYY-MM-DD". */
function parts(day: string): { y: number; m: number; d: number } {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!match) throw new Error(`Not a day: ${day}`);
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const check = new Date(Date.UTC(y, m - 1, d));
  if (check.getUTCFullYear() !== y || check.getUTCMonth() !== m - 1 || check.getUTCDate() !== d) throw new Error(`Not a day: ${day}`);
  return { y, m, d };
}

const utc = (day: string) => {
  const { y, m, d } = parts(day);
  return Date.UTC(y, m - 1, d);
};
const text = (t: number) => new Date(t).toISOString().slice(0, 10);

export const DayTexts = {
  parts,

  /** The day text of a UTC date (any instant of it). */
  ofUtc: text,

  addDays(day: string, n: number): string {
    return text(utc(day) + n * DAY_MS);
  },

  /** Days from `start` to `end`, both counted (1 for the same day; 0 or less when `end` is before). */
  span(start: string, end: string): number {
    return Math.round((utc(end) - utc(start)) / DAY_MS) + 1;
  },

  /** 0 = Sunday. */
  weekday(day: string): number {
    return new Date(utc(day)).getUTCDay();
  },

  /** The Monday on or before a day. */
  monday(day: string): string {
    return DayTexts.addDays(day, -((DayTexts.weekday(day) + 6) % 7));
  },

  endOfMonth(day: string): string {
    const { y, m } = parts(day);
    return text(Date.UTC(y, m, 0));
  },
};

/** How many days back the till's own data answers a report; older ones are asked of the server. */
export const LOCAL_REACH_DAYS = 88;

/** Whether the till's own copy reaches back to `day`: it keeps the last 88 days besides today. */
export const isLocalDay = (day: string, today: string): boolean => DayTexts.span(day, today) - 1 <= LOCAL_REACH_DAYS;
