// The shop's clock as the server keeps it: UTC + 1 hour all year (West Africa time, no daylight
// saving). Reports, product performance, the tax report and the activity log count their days on it,
// whatever zone this process runs in, so a till's own figures and the server's cover the same
// instants. Days are "YYYY-MM-DD" texts; instants ISO UTC texts that compare with stored times.

const OFFSET_MS = 3_600_000;
const DAY_MS = 86_400_000;

const dayUtc = (day: string) => Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
const text = (t: number) => new Date(t).toISOString().slice(0, 10);

export const LagosDays = {
  /** The shop day an instant (ms or ISO text) falls on. */
  dayOf: (at: number | string): string => text((typeof at === "number" ? at : Date.parse(at)) + OFFSET_MS),
  /** The shop clock's hour (0-23) at an instant. */
  hourOf: (at: number | string): number => new Date((typeof at === "number" ? at : Date.parse(at)) + OFFSET_MS).getUTCHours(),
  /** The first moment of a shop day, in ms. */
  startOf: (day: string): number => dayUtc(day) - OFFSET_MS,
  /** The first moment of a shop day, ISO. */
  bound: (day: string): string => new Date(dayUtc(day) - OFFSET_MS).toISOString(),
  addDays: (day: string, n: number): string => text(dayUtc(day) + n * DAY_MS),
  /** Days from `a` to `b`, both counted. */
  span: (a: string, b: string): number => Math.round((dayUtc(b) - dayUtc(a)) / DAY_MS) + 1,
  /** 0 = Sunday. */
  weekday: (day: string): number => new Date(dayUtc(day)).getUTCDay(),
  monday: (day: string): string => LagosDays.addDays(day, -((LagosDays.weekday(day) + 6) % 7)),
  endOfMonth: (day: string): string => text(Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)), 0)),
  /** Whether a text is a real day "YYYY-MM-DD". */
  isDay: (v: string): boolean => /^\d{4}-\d{2}-\d{2}$/.test(v) && text(dayUtc(v)) === v,
};
