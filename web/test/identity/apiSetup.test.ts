// The REST client's device description: sessions and the realtime link name the program's version.
import { afterEach, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { configureApiClient } from "../../src/identity/apiSetup";
import { setBridgeForTests, type NativeBridge } from "../../src/native/bridge";

afterEach(() => setBridgeForTests(null));

const shell = (version: string): NativeBridge => ({
  label: "main", config: {}, listen: async () => () => {}, emit: async () => null, emitTo: async () => null,
  invoke: async (cmd: string) => (cmd === "plugin:app|version" ? version : null),
});

it("names the version the desktop program answers, and none in a browser", async () => {
  setBridgeForTests(shell("0.1.41"));
  configureApiClient();
  await vi.waitFor(() => expect(ApiClient.deviceMeta).toEqual({ platform: "desktop", appVersion: "0.1.41" }));
  setBridgeForTests(null);
  configureApiClient();
  await new Promise((r) => setTimeout(r, 0));
  expect(ApiClient.deviceMeta?.appVersion).toBe("");
});
