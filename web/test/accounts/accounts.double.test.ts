// Invitations, the terms gate and the profile against the backend double and the local schema.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { INVITE_TEXTS } from "../../src/accounts/inviteRules";
import { InviteActions, useInvitesStore } from "../../src/accounts/invitesStore";
import { LegalGateActions, useLegalGateStore } from "../../src/accounts/legalGate";
import { LEGAL_TEXTS, THIS_LEGAL_APP } from "../../src/accounts/legalRules";
import { ProfileRepo } from "../../src/accounts/profileRepo";
import { useShopStore } from "../../src/identity/shopStore";
import { useAuthStore } from "../../src/state/auth";
import { resetAllStores } from "../../src/state/resets";
import { useToastStore } from "../../src/ui/toast";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

// Loaded by path, like the double itself, so the web type check does not compile the double.
const SESSIONS_MODULE = "../../../devserver/src/rest/sessions.ts";
type CreateUser = (dev: DevServer, email: string, given: string, last: string) => { id: string };

let dev: DevServer;
let d: NativeDouble;
let SHOP: string;
let owner: string;
let token: string;
let createUser: CreateUser;

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  ({ createUser } = (await import(/* @vite-ignore */ SESSIONS_MODULE)) as { createUser: CreateUser });
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  d = await bootedDouble();
  await control(dev, "POST", "/reset");
  resetAllStores();
  useToastStore.setState({ toasts: [] });
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  token = owner;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterEach(() => d.close());

const toasts = () => useToastStore.getState().toasts.map((t) => t.text);

async function signInNew(email: string): Promise<string> {
  const user = createUser(dev, email, "Nia", "Obi");
  token = (await control(dev, "POST", "/dev-sign-in", { email })).access_token;
  useAuthStore.setState({ session: { user: { id: user.id, email } } as never });
  return user.id;
}

async function invite(email: string): Promise<string> {
  const r = await fetch(`${dev.url}/v1/shops/${SHOP}/staff/invites`, {
    method: "POST",
    headers: { Authorization: `Bearer ${owner}`, "Content-Type": "application/json" },
    body: JSON.stringify({ email, role_id: await seedId("role:cashier") }),
  });
  return ((await r.json()) as { invite_id: string }).invite_id;
}

describe("invitations", () => {
  it("accepting joins the shop and opens it; a withdrawn one goes with the expiry message", async () => {
    const first = await invite("nia@shop.test");
    await signInNew("nia@shop.test");
    await InviteActions.load();
    expect(useInvitesStore.getState().invites.map((i) => [i.id, i.shop_name, i.role_name])).toEqual([[first, "Corner Shop", "Cashier"]]);

    const opened: string[] = [];
    expect(await InviteActions.accept(useInvitesStore.getState().invites[0]!, (id) => void opened.push(id))).toBe(true);
    expect(opened).toEqual([SHOP]);
    expect(useInvitesStore.getState().invites).toEqual([]);
    expect(toasts()).toContain("You joined Corner Shop.");

    // The same invitation again: the server no longer has it.
    useInvitesStore.setState({ invites: [{ id: first, shop_id: SHOP, shop_name: "Corner Shop", invited_by: "", role_name: "", created_at: "" }] });
    expect(await InviteActions.accept(useInvitesStore.getState().invites[0]!, () => undefined)).toBe(false);
    expect(useInvitesStore.getState().invites).toEqual([]);
    expect(useInvitesStore.getState().error).toBe(INVITE_TEXTS.expired);
  });

  it("declining a gone invitation removes it without an error; with the server out of reach this computer's copy is listed", async () => {
    const id = await invite("ade@shop.test");
    await signInNew("ade@shop.test");
    await InviteActions.load();
    const it0 = useInvitesStore.getState().invites[0]!;
    await InviteActions.decline(it0);
    expect(toasts()).toEqual([INVITE_TEXTS.declined]);
    useInvitesStore.setState({ invites: [it0] });
    await InviteActions.decline(it0);
    expect(useInvitesStore.getState()).toMatchObject({ invites: [], error: null });
    expect(toasts()).toEqual([INVITE_TEXTS.declined]);
    expect(id).toBe(it0.id);

    d.db.prepare("INSERT INTO invites (id, shop_id, email, created_at) VALUES ('i1', ?, ' ADE@shop.test', '2026-01-01T00:00:00Z')").run(SHOP);
    d.db.prepare("INSERT INTO invites (id, shop_id, email, created_at) VALUES ('i2', ?, 'someone@else.test', '2026-01-02T00:00:00Z')").run(SHOP);
    await control(dev, "POST", "/faults", { route: "rest", method: "GET", status: 500, times: 1 });
    await InviteActions.load();
    expect(useInvitesStore.getState()).toMatchObject({ error: null, invites: [{ id: "i1", shop_id: SHOP, shop_name: "" }] });
  });
});

describe("the terms gate", () => {
  it("a new account agrees once; a version published meanwhile is shown again with its message", async () => {
    await signInNew("nia@shop.test");
    await LegalGateActions.recheck(THIS_LEGAL_APP);
    expect(useLegalGateStore.getState().pending).toBe(true);

    await control(dev, "POST", "/legal/publish", { type: "terms", version: "2026-12" });
    await LegalGateActions.accept(THIS_LEGAL_APP);
    expect(useLegalGateStore.getState()).toMatchObject({ pending: true, error: LEGAL_TEXTS.versionChanged });
    expect(useLegalGateStore.getState().overview?.documents.find((d) => d.type === "terms")?.version).toBe("2026-12");

    await LegalGateActions.accept(THIS_LEGAL_APP);
    expect(useLegalGateStore.getState()).toMatchObject({ pending: false, overview: null });
  });

  it("the seeded people have agreed already", async () => {
    await LegalGateActions.recheck(THIS_LEGAL_APP);
    expect(useLegalGateStore.getState().pending).toBe(false);
  });
});

describe("the profile", () => {
  it("saves on the server and in the local row; without a shop nothing is sent", async () => {
    const me = await seedId("user:owner");
    d.db.prepare("INSERT INTO users (id, full_name, email) VALUES (?, ?, ?)").run(me, "Tola", "owner@shop.test");
    const fields = { full_name: "Tola Adeyemi", email: "owner@shop.test", phone_number: null, address: "1 Road", open_for_roles: 1 };
    await expect(ProfileRepo.save(me, null, fields)).rejects.toMatchObject({ code: "NO_SHOP_ID" });
    expect((await control(dev, "GET", "/rows?table=users")).rows.find((u: { id: string }) => u.id === me).full_name).not.toBe("Tola Adeyemi");

    useShopStore.setState({ shopId: SHOP });
    await ProfileRepo.save(me, SHOP, fields);
    expect(await ProfileRepo.fetchUser(me)).toMatchObject({ full_name: "Tola Adeyemi", address: "1 Road", phone_number: null, open_for_roles: 1 });
    expect((await control(dev, "GET", "/rows?table=users")).rows.find((u: { id: string }) => u.id === me)).toMatchObject({ full_name: "Tola Adeyemi" });
    await expect(ProfileRepo.fetchUser("nobody")).rejects.toMatchObject({ code: "DB_ERROR" });
  });
});
