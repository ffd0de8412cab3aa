// The invitation answers, the profile form's limits and the terms gate's decisions, as tables.
import { describe, expect, it } from "vitest";
import { ApiError, AppError } from "../../src/api/errors";
import { INVITE_TEXTS, InviteAcceptOutcome, InviteBadge } from "../../src/accounts/inviteRules";
import { LEGAL_TEXTS, LegalRules, type LegalDocument } from "../../src/accounts/legalRules";
import { PROFILE_TEXTS, ProfileText, formOfRow, profileSchema, savedFields } from "../../src/accounts/profileRules";

const refused = (status: number) => new ApiError("refused", "x", status, null);

describe("invitation answers", () => {
  it.each([
    [404, true, INVITE_TEXTS.expired],
    [409, true, INVITE_TEXTS.alreadyMember],
    [403, false, INVITE_TEXTS.suspended],
    [500, false, INVITE_TEXTS.acceptFailed],
  ])("an acceptance refused with %i", (status, isGone, message) => {
    expect(InviteAcceptOutcome.describe(refused(status))).toEqual({ isGone, message });
  });

  it("a decline that found nothing: the error or the API error it wraps is a 404", () => {
    expect(InviteAcceptOutcome.declineFoundNothing(refused(404))).toBe(true);
    expect(InviteAcceptOutcome.declineFoundNothing(new AppError("x", "DB_DECLINE_INVITE", refused(404)))).toBe(true);
    expect(InviteAcceptOutcome.declineFoundNothing(new AppError("x", "DB_DECLINE_INVITE", refused(500)))).toBe(false);
    expect(InviteAcceptOutcome.describe(new Error("offline"))).toEqual({ isGone: false, message: INVITE_TEXTS.acceptFailed });
  });

  it("the badge: the first letter or ?, a colour by the first character's code", () => {
    expect([InviteBadge.letter("corner Shop"), InviteBadge.letter(""), InviteBadge.colour("A"), InviteBadge.colour("F")]).toEqual(["C", "?", 0, 0]);
    expect(InviteBadge.colour("B")).toBe(1);
  });
});

describe("the profile form", () => {
  const ok = { full_name: "Tola Adeyemi", email: "tola@shop.test", phone_number: "", address: "", open_for_roles: false };
  it.each([
    ["a name of 100 characters", { full_name: "x".repeat(100) }, {}],
    ["a name of 101 characters", { full_name: "x".repeat(101) }, { full_name: PROFILE_TEXTS.nameTooLong }],
    ["a blank name", { full_name: "   " }, { full_name: PROFILE_TEXTS.nameRequired }],
    ["a phone of 31 characters", { phone_number: "1".repeat(31) }, { phone_number: PROFILE_TEXTS.phoneTooLong }],
    ["a phone of 30 within blanks", { phone_number: ` ${"1".repeat(30)} ` }, {}],
    ["an address of 301 characters", { address: "a".repeat(301) }, { address: PROFILE_TEXTS.addressTooLong }],
    ["a bad e-mail", { email: "tola@" }, { email: PROFILE_TEXTS.badEmail }],
  ])("%s", (_, change, errors) => {
    expect(profileSchema.validate({ ...ok, ...change })).toEqual(errors);
  });

  it("saves phone and address trimmed or null, the switch as 1 or 0", () => {
    expect(savedFields({ ...ok, phone_number: "  ", address: " 1 Road ", open_for_roles: true })).toEqual({
      full_name: "Tola Adeyemi", email: "tola@shop.test", phone_number: null, address: "1 Road", open_for_roles: 1,
    });
    expect(formOfRow({ full_name: "A", open_for_roles: 1, phone_number: null }).open_for_roles).toBe(true);
  });

  it.each([
    ["Tola  Ade adeyemi", "TAA"],
    ["", "UN"],
    [null, "UN"],
  ])("initials of %j", (name, initials) => expect(ProfileText.initials(name)).toBe(initials));

  it("the joined date in US English, or Invalid date", () => {
    expect(ProfileText.joined("2025-03-05T12:00:00Z")).toBe("March 5, 2025");
    expect(ProfileText.joined("yesterday")).toBe("Invalid date");
    expect(ProfileText.joined(null)).toBe("Invalid date");
  });
});

describe("the terms gate", () => {
  const doc = (over: Partial<LegalDocument>): LegalDocument => ({
    type: "terms", version: "2", title: "Terms of Service", url: "https://brenvik.test/t", summary: "What changed",
    needsAcceptance: true, accepted: null, figuresChanged: false, ...over,
  });

  it("first time only when none of the waiting documents was agreed to before", () => {
    const fresh = [doc({}), doc({ type: "privacy", title: "Privacy Policy" })];
    expect([LegalRules.isFirstTime(fresh), LegalRules.context(fresh)]).toEqual([true, "first_use"]);
    const mixed = [doc({}), doc({ type: "privacy", accepted: "1" })];
    expect([LegalRules.isFirstTime(mixed), LegalRules.context(mixed)]).toEqual([false, "update"]);
  });

  it.each([
    ["figures changed in the version agreed to", { accepted: "2", figuresChanged: true }, false, LEGAL_TEXTS.figuresChanged],
    ["figures changed but a new version", { accepted: "1", figuresChanged: true }, false, "What changed"],
    ["a new version", { accepted: "1" }, false, "What changed"],
    ["first time", {}, true, "What changed"],
  ])("the line under a document: %s", (_, over, first, line) => {
    expect(LegalRules.note(doc(over), first)).toBe(line);
  });

  it("only documents that wait count; the agreement names them all", () => {
    const status = { needsAcceptance: true, documents: [doc({}), doc({ type: "x", needsAcceptance: false }), doc({ type: "p", title: "Privacy Policy" })] };
    const pending = LegalRules.pending(status);
    expect(pending.map((d) => d.type)).toEqual(["terms", "p"]);
    expect(LegalRules.agreement(pending)).toBe("I've read and agree to the Terms of Service and Privacy Policy.");
    expect(LegalRules.agreement([doc({}), doc({ title: "B" }), doc({ title: "C" })])).toBe("I've read and agree to the Terms of Service, B and C.");
    expect(LegalRules.agreement([doc({})])).toBe("I've read and agree to the Terms of Service.");
    expect(LegalRules.pending(null)).toEqual([]);
  });

  it.each([
    [true, false, true],
    [true, true, false],
    [false, false, false],
  ])("signed in %s, paired till %s: the gate applies %s", (signedIn, till, applies) => {
    expect(LegalRules.applies(signedIn, till)).toBe(applies);
  });

  it.each([
    ["https://brenvik.test/terms", "https://brenvik.test/terms"],
    ["http://brenvik.test/terms", null],
    ["javascript:alert(1)", null],
    ["not a url", null],
  ])("a document at %s opens: %s", (url, opened) => expect(LegalRules.safeUrl(url)).toBe(opened));
});
