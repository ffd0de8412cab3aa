// The application's configuration of the REST client: whose token, which extra headers, what a 401
// and an error answer do. Called once when the start-up module loads.
import { ApiClient } from "../api/client";
import { Storage } from "../db/storage";
import { setAccessTokenGetter } from "../db/boot";
import { apiBase, programVersion } from "../native/bridge";
import { accessTokenForRequest, onUnauthorized } from "./session";
import { noteTillError, tillOrPersonDeviceToken, tillOrPersonToken, tillOrPersonUnauthorized } from "./tillApi";
import { SELLING_CLIENT_HOOKS } from "../staff/sellingStore";
import { noteAccessRefusal } from "../ownership/accessRefusals";

export const DEVICE_ID_PREFIX = "brenvik_device_id";

export function configureApiClient(): void {
  // The version is the shell's answer, filled in when it comes (at once in practice); in a browser it stays empty.
  const deviceMeta = { platform: "desktop", appVersion: "" };
  void programVersion().then((version) => {
    deviceMeta.appVersion = version;
  });
  ApiClient.configure({
    baseUrl: apiBase().replace(/\/+$/, ""),
    getAccessToken: tillOrPersonToken(accessTokenForRequest),
    onUnauthorized: tillOrPersonUnauthorized(onUnauthorized),
    getHeaders: SELLING_CLIENT_HOOKS.getHeaders,
    onError: (error, path) => {
      noteTillError(error);
      SELLING_CLIENT_HOOKS.onError(error);
      noteAccessRefusal(error, path);
    },
    getDeviceToken: tillOrPersonDeviceToken((shopId) => Storage.getItem(`${DEVICE_ID_PREFIX}_${shopId}`)),
    deviceMeta,
  });
  // The sync engine is handed the same token.
  setAccessTokenGetter(tillOrPersonToken(accessTokenForRequest));
}
