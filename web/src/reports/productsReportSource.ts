// Where a products or people report comes from: on the desktop the till's own database when the
// period starts within the days it keeps, else the server's analytics; in a browser always the server.
// A server ask that gets no answer on the desktop reads as "connect to see older periods"; any other
// failure, local or remote, as the tab's own "Couldn't load …" sentence.
import { ApiClient } from "../api/client";
import { ApiError, AppError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { isWebRuntime } from "../db/repo/conventions";
import { log } from "../log";
import { LagosDays } from "../periods/lagosDays";
import type { ReportClock } from "./productsReportLocal";
import type { ReportPeriod } from "./periods";

export const OFFLINE_RANGE = "Connect to the internet to see periods older than three months.";

export const REPORT_FAILED = {
  products: "Couldn't load products.",
  people: "Couldn't load staff and customers.",
} as const;

export type AnalyticsKind = keyof typeof REPORT_FAILED;

/** A failure without an answer: the network, or the client's own time limit. */
export const noAnswer = (e: unknown): boolean => !ApiError.is(e);

export function analyticsPath(shopId: string, kind: AnalyticsKind, period: ReportPeriod): string {
  const query = queryOf({ start_date: period.start, end_date: period.end, channel: period.channel === "all" ? null : period.channel });
  return `/v1/shops/${encodeURIComponent(shopId)}/analytics/${kind}${query}`;
}

export async function readReport<T>(
  shopId: string,
  kind: AnalyticsKind,
  period: ReportPeriod,
  local: (shopId: string, period: ReportPeriod, clock: ReportClock) => Promise<T>,
  clock: ReportClock = {},
): Promise<T> {
  const web = isWebRuntime();
  const today = LagosDays.today(clock.now ?? Date.now());
  if (!web && LagosDays.isLocal(period.start, today)) {
    try {
      return await local(shopId, period, clock);
    } catch (e) {
      log.error(`[reports.${kind}]`, e);
      throw new AppError(REPORT_FAILED[kind], "DB_ERROR", e);
    }
  }
  try {
    return await ApiClient.request<T>(analyticsPath(shopId, kind, period));
  } catch (e) {
    if (!web && noAnswer(e)) throw new AppError(OFFLINE_RANGE, "OFFLINE_RANGE", e);
    throw new AppError(REPORT_FAILED[kind], "DB_ERROR", e);
  }
}
