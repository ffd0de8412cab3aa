// The REST client's hooks as the program sets them: on a paired till the till's token and its own
// device token for its shop; elsewhere the person's; a removed till's refusal marks it lost.
import { beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { noteTillError, tillOrPersonDeviceToken, tillOrPersonToken, tillOrPersonUnauthorized } from "../../src/identity/tillApi";
import { TillLogin } from "../../src/identity/tillLogin";
import { createTillKey, memoryTillKeyVault } from "../../src/identity/tillKey";
import { useTillStore } from "../../src/identity/tillStore";
import { Storage } from "../../src/db/storage";
import { memoryStorage } from "../support/storage";

const TILL_SHOP = "11111111-1111-4111-8111-111111111111";
const OTHER_SHOP = "22222222-2222-4222-8222-222222222222";
const session = { deviceId: "d1", shopId: TILL_SHOP, locationId: null, deviceToken: "till-device", deviceName: "Front till" };
const login = { loginId: "l1", accessToken: "till-token", accessExpiresAt: new Date(Date.now() + 3_600_000).toISOString(), refreshToken: "r" };

let sent: Array<{ url: string; headers: Record<string, string> }>;
let answer: { status: number; body: unknown };

beforeEach(async () => {
  memoryStorage();
  sent = [];
  answer = { status: 200, body: {} };
  useTillStore.setState({ lost: null, retry: "idle" });
  TillLogin.configure(createTillKey(memoryTillKeyVault()), Storage);
  await TillLogin.forget();
  ApiClient.configure({
    baseUrl: "http://127.0.0.1:9",
    getAccessToken: tillOrPersonToken(async () => "person-token"),
    onUnauthorized: tillOrPersonUnauthorized(async () => {}),
    onError: noteTillError,
    getDeviceToken: tillOrPersonDeviceToken(async (shopId) => `person-device-${shopId.slice(0, 2)}`),
    fetch: async (url, init) => {
      sent.push({ url: String(url), headers: init?.headers as Record<string, string> });
      return new Response(JSON.stringify(answer.body), { status: answer.status });
    },
  });
});

const call = (shopId: string) => ApiClient.request(`/v1/shops/${shopId}/activity/devices`);

describe("the REST client on a till and off it", () => {
  it.each([
    ["a paired till, its own shop", true, TILL_SHOP, "Bearer till-token", "till-device"],
    ["a paired till, another shop", true, OTHER_SHOP, "Bearer till-token", "person-device-22"],
    ["a person's computer", false, TILL_SHOP, "Bearer person-token", "person-device-11"],
  ])("%s", async (_l, paired, shopId, authorization, device) => {
    if (paired) await TillLogin.save(login, session);
    await call(shopId);
    expect(sent[0]!.headers).toMatchObject({ Authorization: authorization, "X-Device-Token": device });
  });

  it.each([
    [true, { status: 401, body: { error: { code: "device_removed", message: "gone" } } }, "removed"],
    [true, { status: 403, body: { error: { code: "device_removed", message: "gone" } } }, null],
    [true, { status: 401, body: { error: { code: "invalid_token", message: "no" } } }, null],
    [false, { status: 401, body: { error: { code: "device_removed", message: "gone" } } }, null],
  ])("paired %s, answered %j: lost %s", async (paired, refusal, lost) => {
    if (paired) await TillLogin.save(login, session);
    answer = refusal;
    await expect(call(TILL_SHOP)).rejects.toMatchObject({ status: refusal.status });
    expect(useTillStore.getState().lost).toBe(lost);
  });
});
