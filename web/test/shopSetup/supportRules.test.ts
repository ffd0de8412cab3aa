// The support form: the message counted in characters of the trimmed text, and what the server's
// answers turn into.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { messageProblem } from "../../src/shopSetup/supportRules";
import { SupportActions, useSupportStore } from "../../src/shopSetup/supportStore";
import { setBridgeForTests, type NativeBridge } from "../../src/native/bridge";

describe("the message check", () => {
  it.each<[string, string, string | null]>([
    ["9 characters with blanks around", "   123456789   ", "Write at least 10 characters"],
    ["10 characters", "1234567890", null],
    ["10 emoji (code points, not UTF-16 units)", "😀".repeat(10), null],
    ["9 emoji (18 UTF-16 units)", "😀".repeat(9), "Write at least 10 characters"],
    ["4000 characters", "a".repeat(4000), null],
    ["4001 characters", "a".repeat(4001), "Keep it to at most 4000 characters"],
  ])("%s", (_n, text, want) => expect(messageProblem(text)).toBe(want));
});

it("Contact support opens the form for a shop; without one it opens nothing and says to pick a shop", () => {
  useSupportStore.setState({ open: false });
  expect([SupportActions.openFor(null), useSupportStore.getState().open]).toEqual(["Pick a shop first", false]);
  expect([SupportActions.openFor("shop-1"), useSupportStore.getState().open]).toEqual([null, true]);
});

describe("sending", () => {
  let dev: DevServer;
  let shop: string;
  beforeAll(async () => {
    dev = await startBackend();
    shop = await seedId("shop:main");
  });
  afterAll(() => dev.close());
  beforeEach(async () => {
    const token = await resetSignedIn(dev, "owner@shop.test");
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token, deviceMeta: { platform: "desktop", appVersion: "3.1.0" } });
    useSupportStore.setState({ open: true, topic: "problem", message: "", isSending: false });
  });

  it("sends the trimmed message, resets the form, and after too many today says so", async () => {
    expect(await SupportActions.send(null)).toEqual({ ok: false, error: "Pick a shop first" });
    SupportActions.setTopic("billing");
    SupportActions.setMessage("  My card was charged twice  ");
    expect(await SupportActions.send(shop)).toEqual({ ok: true });
    expect(useSupportStore.getState()).toMatchObject({ topic: "problem", message: "", isSending: false });
    const [t] = (await control(dev, "GET", "/support-tickets")).tickets;
    // In a browser there is no program whose version to name.
    expect([t.topic, t.message, t.platform, t.app_version]).toEqual(["billing", "My card was charged twice", "web", ""]);

    for (let i = 0; i < 4; i++) {
      SupportActions.setMessage(`Another question ${i}`);
      expect(await SupportActions.send(shop)).toEqual({ ok: true });
    }
    SupportActions.setMessage("One more question");
    expect(await SupportActions.send(shop)).toEqual({ ok: false, error: "You've sent a lot today. Try again in an hour." });
    expect(useSupportStore.getState().message).toBe("One more question");

    await control(dev, "POST", "/faults", { route: "rest", method: "POST", status: 500, times: 1 });
    expect(await SupportActions.send(shop)).toEqual({ ok: false, error: "Couldn't send. Check your connection and try again." });
  });

  it("names the version the desktop program answers, and sends without one when the program cannot say", async () => {
    const asked: string[] = [];
    const shell = (answer: () => Promise<unknown>): NativeBridge => ({
      label: "main", config: {}, listen: async () => () => {}, emit: async () => null, emitTo: async () => null,
      invoke: (cmd: string) => (asked.push(cmd), answer()),
    });
    try {
      for (const [program, version] of [[shell(async () => "0.1.41"), "0.1.41"], [shell(() => Promise.reject(new Error("Command plugin:app|version not found"))), ""]] as const) {
        setBridgeForTests(program);
        SupportActions.setMessage("The drawer does not open");
        expect(await SupportActions.send(shop)).toEqual({ ok: true });
        const t = (await control(dev, "GET", "/support-tickets")).tickets.at(-1);
        expect([t.platform, t.app_version]).toEqual(["desktop", version]);
      }
    } finally {
      setBridgeForTests(null);
    }
    expect(asked).toEqual(["plugin:app|version", "plugin:app|version"]);
  });
});
