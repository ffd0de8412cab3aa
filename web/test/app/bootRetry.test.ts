// A boot that fails: the start screen says so in words with "Try again", which boots again.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, it } from "vitest";
import { StartScreenView } from "../../src/app/StartScreen";
import { retryBoot } from "../../src/app/sessionLifecycle";
import { useBootStore } from "../../src/db/bootState";
import { SQLite } from "../../src/db/registry";
import { useAuthStore } from "../../src/state/auth";
import { freshPage } from "../support/boot";
import { createNativeDouble, type NativeDouble } from "../support/nativeDouble";

let d: NativeDouble;
afterEach(() => d.close());

// Server rendering reads a store's first state, so the screen gets what the store holds now.
const screen = () =>
  renderToStaticMarkup(createElement(StartScreenView, { splash: null, failure: useBootStore.getState().failure }));

describe("boot failure", () => {
  it("is shown with a retry, and the retry boots the page", async () => {
    d = createNativeDouble();
    const hydrate = d.handlers.get("hydrate_catalog")!;
    let failures = 1;
    d.handlers.set("hydrate_catalog", (a) => {
      if (failures-- > 0) throw new Error("database disk image is malformed");
      return hydrate(a);
    });
    freshPage(d);
    useAuthStore.setState({ session: null, hasSession: false });

    await retryBoot(); // the lifecycle's first reconcile, as the page's start queues it
    expect(useAuthStore.getState().syncLoaded).toBe(false);
    expect(useBootStore.getState().failure).toBe("database disk image is malformed");
    const failed = screen();
    expect(failed).toContain("Brenvik could not get ready on this computer.");
    expect(failed).toContain("database disk image is malformed");
    expect(failed).toMatch(/<button[^>]*>Try again<\/button>/);
    expect(failed).not.toContain('role="progressbar"');

    await retryBoot();
    expect(useAuthStore.getState().syncLoaded).toBe(true);
    expect(useBootStore.getState().failure).toBeNull();
    expect(() => SQLite.getLocalStore()).not.toThrow();
    expect(screen()).toContain('role="progressbar"');
  });

  it.each([
    ["database error 13: database or disk is full", true],
    ["database error 13: disk is full", true],
    ["database disk image is malformed", false],
    ["database error 10: disk I/O error", false],
  ])("a failure %j is told as a full disk: %s", (failure, full) => {
    const html = renderToStaticMarkup(createElement(StartScreenView, { splash: null, failure }));
    expect(html.includes("The disk is full")).toBe(full);
    expect(html.includes("Free some space on the disk")).toBe(full);
    expect(html.includes("could not get ready")).toBe(!full);
    expect(html).toContain(failure);
    expect(html).toMatch(/<button[^>]*>Try again<\/button>/);
  });
});
