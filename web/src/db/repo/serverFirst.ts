// The brackets around an edit the server must make itself. The sync lifecycle plugs in its pending
// check and its syncNow; until then the desktop answers from the outbox and a sync is a no-op.
import { AppError, PlainError, failedBecause } from "../../api/errors";
import { log } from "../../log";
import { HostDbAdapter } from "../host";
import { getRuntime } from "./conventions";

export const SERVER_FIRST_WAIT_MS = 30_000;

export interface ServerFirstDeps {
  hasPending(shopId: string): Promise<boolean>;
  syncNow(): Promise<void>;
}

/** Rows still to send for the shop: pending or being sent. */
export async function outboxHasPending(shopId: string): Promise<boolean> {
  const rows = await new HostDbAdapter().query(
    "SELECT 1 AS found FROM sync_outbox WHERE shop_id = ? AND status IN ('pending', 'syncing') LIMIT 1",
    [shopId],
  );
  return rows.length > 0;
}

let deps: ServerFirstDeps = { hasPending: outboxHasPending, syncNow: () => Promise.resolve() };

export const NOT_SYNCED_TEXT = "This device still has changes to send. Connect to the internet, let it sync, then try again.";

function within<T>(p: Promise<T>, ms: number): Promise<T | undefined> {
  let t: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<undefined>((r) => (t = setTimeout(() => r(undefined), ms)));
  return Promise.race([p, limit]).finally(() => clearTimeout(t));
}

export const ServerFirst = {
  configure(d: Partial<ServerFirstDeps>): void {
    deps = { ...deps, ...d };
  },

  /** Before the edit: with unsent rows, give the engine up to 30 s to send them. */
  async before(shopId: string, waitMs = SERVER_FIRST_WAIT_MS): Promise<void> {
    if (getRuntime() !== "desktop") return;
    if (!(await deps.hasPending(shopId))) return;
    await within(deps.syncNow().catch((e) => log.warn("ServerFirst.before: sync failed", e)), waitMs);
  },

  /** Inside the repository's single flight: refuse while rows are still unsent. */
  async ensureSynced(shopId: string, message = NOT_SYNCED_TEXT): Promise<void> {
    if (getRuntime() !== "desktop") return;
    if (await deps.hasPending(shopId)) throw new AppError(message, "NOT_SYNCED");
  },

  /** A failed server-first request as the screen shows it. */
  failure(prefix: string, cause: unknown, offlineText: string): AppError {
    if (PlainError.isOffline(cause)) return new AppError(offlineText, "REQUEST_ERROR", cause);
    return failedBecause(prefix, "REQUEST_ERROR", cause);
  },

  /** After success: let the engine bring the server's result in before the screen reloads. */
  async after(callback?: () => void): Promise<void> {
    if (getRuntime() !== "desktop") {
      callback?.();
      return;
    }
    await deps.syncNow().catch((e) => log.warn("ServerFirst.after: sync failed", e));
    callback?.();
  },
};
