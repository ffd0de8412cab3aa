// The double's owner signed in on this page as the sign-in screens leave a person: tokens stored, the
// session set and the REST client pointed at the double with them.
import { ApiClient } from "../../src/api/client";
import { accessTokenForRequest, onUnauthorized, setSession } from "../../src/identity/session";
import { TokenStore, sessionFromRecord } from "../../src/identity/tokenStore";
import { control, type DevServer } from "./backend";
import { idToken } from "./storage";

/** Signs the double's owner in on the page; the owner's user id. */
export async function signInOwner(dev: DevServer): Promise<string> {
  const s = await control(dev, "POST", "/dev-sign-in", {});
  const owner: string = s.user.id;
  const record = { accessToken: s.access_token, refreshToken: s.refresh_token, idToken: idToken({ sub: owner }), expiresAt: Date.now() + 3_600_000 };
  await TokenStore.save(record);
  await setSession(sessionFromRecord(record));
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: accessTokenForRequest, onUnauthorized });
  return owner;
}
