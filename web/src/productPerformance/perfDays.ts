// The days of a period as the local queries bind them: each shop day with the instants it runs
// between, its position in the period and the trend bucket it falls in. The days are the shop
// clock's, worked out here and joined as a table. Pure.
import { LagosDays } from "../periods/lagosDays";
import type { PerfGranularity } from "./perfRules";

/** [day, first instant, first instant of the next day, position from 0, bucket] */
export type PeriodDay = [string, string, string, number, string];

export function periodDays(start: string, end: string, granularity: PerfGranularity): PeriodDay[] {
  const out: PeriodDay[] = [];
  const n = LagosDays.span(start, end);
  let from = LagosDays.bound(start);
  for (let i = 0; i < n; i += 1) {
    const day = LagosDays.addDays(start, i);
    const to = LagosDays.bound(LagosDays.addDays(day, 1));
    // A week's bucket is its Monday; the first one, cut by the period, is named by the period's start.
    const monday = LagosDays.monday(day);
    out.push([day, from, to, i, granularity === "weekly" ? (monday < start ? start : monday) : day]);
    from = to;
  }
  return out;
}

/** The SQL that reads the bound days (`:days`) as a table `days(day, d_from, d_to, n, bucket)`. */
export const DAYS_CTE = `days(day, d_from, d_to, n, bucket) AS MATERIALIZED (
  SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'), json_extract(value, '$[3]'),
    json_extract(value, '$[4]') FROM json_each(:days))`;
