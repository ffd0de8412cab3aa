// What every repository shares: the runtime split, local paging, error wrapping and load logging.
import { ApiError, AppError, failedBecause } from "../../api/errors";
import { isDesktop } from "../../native/bridge";
import { log } from "../../log";

export type Runtime = "desktop" | "web" | "mobile";

/** Desktop when the shell's bridge is present. Repositories only ask whether it is the web runtime. */
export function getRuntime(): Runtime {
  return isDesktop() ? "desktop" : "web";
}

export const isWebRuntime = (): boolean => getRuntime() === "web";

export interface Page<T> {
  data: T[];
  has_more: boolean;
}

/** LIMIT and OFFSET of a local page: one row more than asked, to learn whether more exist. */
export function pageWindow(page: number | undefined, limit: number | null | undefined): { limit: number; offset: number } | null {
  if (limit === null || limit === undefined) return null;
  const p = Math.max(1, Math.trunc(page ?? 1));
  return { limit: limit + 1, offset: (p - 1) * limit };
}

/** The page of rows read with pageWindow: the extra row only tells that more exist. */
export function pageOf<T>(rows: T[], limit: number | null | undefined): Page<T> {
  if (limit === null || limit === undefined) return { data: rows, has_more: false };
  return { data: rows.slice(0, limit), has_more: rows.length > limit };
}

/** A local read that failed, as the repositories throw it. */
export function localFailure(where: string, message: string, cause: unknown): AppError {
  log.error(`[${where}]`, cause);
  return new AppError(message, "DB_ERROR", cause);
}

/** A REST read that failed: the read's message, then the failure's own (the API's for an ApiError). */
export function remoteFailure(message: string, cause: unknown): AppError {
  return failedBecause(message, "DB_ERROR", cause);
}

/** Runs a local read, wrapping its failure. */
export async function localRead<T>(where: string, message: string, read: () => Promise<T>): Promise<T> {
  try {
    return await read();
  } catch (e) {
    if (e instanceof AppError) throw e;
    throw localFailure(where, message, e);
  }
}

/** Runs a REST read, wrapping its failure. */
export async function remoteRead<T>(message: string, read: () => Promise<T>): Promise<T> {
  try {
    return await read();
  } catch (e) {
    throw remoteFailure(message, e);
  }
}
