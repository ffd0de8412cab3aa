// The REST client's hooks on a paired till: the till's token and device token in place of a
// person's, its own refresh after a 401, and the loss of a till the shop removed. Page thread only.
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
