// Where the device gate stands on a page whose reload is already due (a new shop was just made): it
// asks nothing there, since an answer given as the page goes is lost with it; the new page asks.
import { describe, expect, it } from "vitest";
import { gateStanding } from "../../src/identity/DeviceGate";
import type { DeviceGateState } from "../../src/identity/deviceGateStore";

const UNKNOWN_COMPUTER: DeviceGateState = {
  status: "unregistered", shopId: "s1", requesting: false, requestedShopId: null, checking: false, cooldownRemaining: 0,
  currentDevice: { device_name: "front-desk" } as DeviceGateState["currentDevice"], ownerConfirmed: false, ownerSkippedShopId: null, deviceTrusted: false,
};
const owner = { till: false, shopId: "s1", userId: "u1", state: UNKNOWN_COMPUTER, owner: true };

describe("the device gate and the page's reload", () => {
  it.each([
    ["a page that stays asks the owner", { reloadDue: false }, { live: true, status: "unregistered", view: "owner-prompt" }],
    ["a page whose reload is due asks nothing and reads as still checking", { reloadDue: true }, { live: false, status: "checking", view: "none" }],
    ["a paired till is never asked, reload or not", { reloadDue: true, till: true }, { live: false, status: "off", view: "none" }],
  ])("%s", (_, over, expected) => {
    expect(gateStanding({ ...owner, ...over })).toEqual(expected);
  });
});
