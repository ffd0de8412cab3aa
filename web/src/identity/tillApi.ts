// The REST client's hooks on a paired till: the till's token and device token in place of a
// person's, its own refresh after a 401, and the loss of a till the shop removed, whether a REST call
// or the sync engine hears it. Page thread only.
import { ApiError } from "../api/errors";
import { TillDevice } from "./tillDevice";
import { TillLogin } from "./tillLogin";

/** The till's access token, or `person()` when this computer is not a till. */
export function tillOrPersonToken(person: () => Promise<string | null>): () => Promise<string | null> {
  return () => (TillDevice.isTill() ? TillLogin.accessToken() : person());
}

export function tillOrPersonUnauthorized(person: (refused: string | null) => Promise<void>): (refused: string | null) => Promise<void> {
  return async (refused) => {
    if (TillDevice.isTill()) await TillLogin.refresh(refused);
    else await person(refused);
  };
}

/** The till's device token for its own shop; `person(shopId)` otherwise. */
export function tillOrPersonDeviceToken(person: (shopId: string) => Promise<string | null>): (shopId: string) => Promise<string | null> {
  return (shopId) => {
    const s = TillDevice.isTill() ? TillLogin.session() : null;
    if (s && s.shopId === shopId) return Promise.resolve(s.deviceToken || null);
    return person(shopId);
  };
}

/** A till the shop removed is lost: every call it makes from now on would be refused. */
export function noteTillError(error: ApiError): void {
  if (TillDevice.isTill() && error.status === 401 && error.code === "device_removed") TillLogin.lost("removed");
}

/** The sync engine's code for the refusal `noteTillError` acts on: its calls carry the till's token too. */
export const SYNC_DEVICE_REMOVED = "http_401:device_removed";

/**
 * A sync status error on a paired till: the engine is often the till's only caller (a till at rest
 * makes no REST calls), so its refusal must mark the till lost just as a REST call's would.
 */
export function noteTillSyncError(code: string): void {
  if (TillDevice.isTill() && code === SYNC_DEVICE_REMOVED) TillLogin.lost("removed");
}
