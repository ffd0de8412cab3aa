// What a signed-out person sees around the sign-in: the edition's name on the start screen and the
// sign-in frame, the frame's account menu, and when the back office says the session has expired.
import { createElement, type ReactElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { StartScreenView } from "../../src/app/StartScreen";
import { AuthFrameHeader } from "../../src/identity/AuthFrame";
import { AuthAccountMenuView, knownAccount, type AuthAccountMenuViewProps } from "../../src/identity/AuthAccountMenu";
import { sessionNoticeShown } from "../../src/identity/sessionNotice";
import { brandOf, editionOf } from "../../src/shops/brand";

const text = (el: ReactElement) =>
  renderToStaticMarkup(createElement(MemoryRouter, null, el))
    .replace(/<[^>]+>/g, "\n")
    .split("\n")
    .map((l) => l.replace(/&#x27;/g, "'").trim())
    .filter(Boolean);

describe("the edition's brand", () => {
  it.each([
    [undefined, "Brenvik", "Point of Sale", "Brenvik"],
    ["pos", "Brenvik", "Point of Sale", "Brenvik"],
    ["cook", "Brenvik Cook", "Free restaurant app", "Brenvik Cook"],
  ])("the build setting %j names the start screen and the sign-in frame", (setting, name, line, mark) => {
    const brand = brandOf(editionOf(setting));
    expect(text(createElement(StartScreenView, { splash: "Opening your shop…", failure: null, brand }))).toEqual([name, line, "Opening your shop…"]);
    expect(text(createElement(StartScreenView, { splash: null, failure: "disk full", brand }))[2]).toBe(`${name} could not get ready on this computer.`);
    expect(text(createElement(AuthFrameHeader, { brand, account: null }))).toEqual([mark]);
  });

  it("a restaurant build never names the point-of-sale edition", () => {
    const brand = brandOf("cook");
    const screens = [
      ...text(createElement(StartScreenView, { splash: null, failure: "disk full", brand })),
      renderToStaticMarkup(createElement(MemoryRouter, null, createElement(AuthFrameHeader, { brand, account: null }))),
    ].join("\n");
    expect(screens).not.toMatch(/POS|Point of Sale/);
  });
});

describe("the sign-in frame's account menu", () => {
  const user = (full_name?: string) => ({ id: "u1", email: "ada@shop.test", user_metadata: { email: "ada@shop.test", full_name } });
  it.each([
    ["nobody before the sign-in state is read", false, user("Ada Obi"), null, null],
    ["nobody without a session", true, null, null, null],
    ["the session's name", true, user("Ada Obi"), null, { name: "Ada Obi", email: "ada@shop.test", pictureKey: null }],
    ["the account's own row over the session", true, user("Ada Obi"), { id: "u1", email: "ada@obi.test", full_name: "Ada Bello", pfp_key: "users/u1/pfp/a1" }, { name: "Ada Bello", email: "ada@obi.test", pictureKey: "users/u1/pfp/a1" }],
    ["not another account's row", true, user("Ada Obi"), { id: "u2", email: "x@y.test", full_name: "Bola", pfp_key: "users/u2/pfp/b" }, { name: "Ada Obi", email: "ada@shop.test", pictureKey: null }],
    ["no name at all", true, user(""), null, { name: null, email: "ada@shop.test", pictureKey: null }],
  ])("knows %s", (_case, loaded, u, row, want) => {
    expect(knownAccount(loaded, u, row)).toEqual(want);
  });

  const props = (over: Partial<AuthAccountMenuViewProps>): AuthAccountMenuViewProps => ({
    account: { name: "Ada Obi", email: "ada@shop.test" },
    open: true,
    pathname: "/signin",
    signingOut: false,
    onToggle() {},
    onClose() {},
    onDashboard() {},
    onSignOut() {},
    ...over,
  });
  it.each([
    ["open on the sign-in page", {}, ["AO", "AO", "Ada Obi", "ada@shop.test", "Go to dashboard", "Sign out"]],
    ["without a name", { account: { name: null, email: "ada@shop.test" } }, ["YA", "YA", "Your account", "ada@shop.test", "Go to dashboard", "Sign out"]],
    ["on the dashboard", { pathname: "/dashboard" }, ["AO", "AO", "Ada Obi", "ada@shop.test", "Sign out"]],
    ["while signing out", { signingOut: true }, ["AO", "AO", "Ada Obi", "ada@shop.test", "Go to dashboard", "Signing out…"]],
    ["closed", { open: false }, ["AO"]],
    ["with nobody known", { account: null }, []],
  ] as const)("reads %s", (_case, over, lines) => {
    expect(text(createElement(AuthAccountMenuView, props(over)))).toEqual(lines);
  });

  it("shows the profile picture on the button and in the menu, in place of the initials", () => {
    const html = renderToStaticMarkup(createElement(AuthAccountMenuView, props({ account: { name: "Ada Obi", email: "ada@shop.test", pictureKey: "users/u1/pfp/a1" } })));
    // The picture's address is resolved once mounted; here its frame stands in the initials' place.
    expect(html.match(/class="media-image auth-account-face"/g)?.length).toBe(2);
    expect(text(createElement(AuthAccountMenuView, props({ account: { name: "Ada Obi", email: "ada@shop.test", pictureKey: "users/u1/pfp/a1" } })))).toEqual(["Ada Obi", "ada@shop.test", "Go to dashboard", "Sign out"]);
  });

  it("cannot sign out twice", () => {
    expect(renderToStaticMarkup(createElement(AuthAccountMenuView, props({ signingOut: true })))).toMatch(/<button[^>]*disabled=""[^>]*>Signing out…<\/button>/);
  });
});

describe("the session-expired notice", () => {
  it.each([
    // authLoaded, hasSession, signingOut, pairedTill → shown
    [true, false, false, false, true],
    [false, false, false, false, false],
    [true, true, false, false, false],
    [true, false, true, false, false],
    [true, false, false, true, false],
    [false, true, true, true, false],
  ])("looked at %s, session %s, signing out %s, paired till %s: shown %s", (authLoaded, hasSession, signingOut, pairedTill, shown) => {
    expect(sessionNoticeShown({ authLoaded, hasSession, signingOut, pairedTill })).toBe(shown);
  });
});
