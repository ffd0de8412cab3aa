// The till's pure rules and its signed texts: code cleaning and display, the add-till form's
// problems, the claim and refresh texts, and signatures checked both ways against the double's
// verifier (a flipped byte refused).
import { describe, expect, it } from "vitest";
import { TILL_COPY, TillMessages, TillRules } from "../../src/identity/tillRules";
import { createTillKey, memoryTillKeyVault } from "../../src/identity/tillKey";

const TILLS_MODULE = "../../../devserver/src/tills.ts";
type Verifier = { p256KeyOf(b64: string): unknown; verifiesOver(key: unknown, text: string, sig: string): boolean };
const double = () => import(/* @vite-ignore */ TILLS_MODULE) as Promise<Verifier>;

describe("pairing codes", () => {
  it.each([
    ["abcd efgh", "ABCDEFGH", "ABCD-EFGH"],
    ["ab0O1ILcd", "ABCD", "ABCD"],
    ["k7m2-x9qz", "K7M2X9QZ", "K7M2-X9QZ"],
    ["k7m2x9qzzz", "K7M2X9QZ", "K7M2-X9QZ"],
    ["abcde", "ABCDE", "ABCD-E"],
    ["née!", "NE", "NE"],
    ["", "", ""],
  ])("%j cleans to %j and shows as %j", (typed, clean, shown) => {
    expect(TillRules.cleanCode(typed)).toBe(clean);
    expect(TillRules.showCode(typed)).toBe(shown);
  });

  const form = { code: "ABCDEFGH", name: "Front till", locationId: "loc" };
  it.each([
    [{}, null],
    [{ code: "ABCDEFG" }, "codeShort"],
    [{ name: "x".repeat(60) }, null],
    [{ name: "x".repeat(61) }, "nameMissing"],
    [{ name: "é".repeat(60) }, null],
    [{ name: "🛒".repeat(60) }, null],
    [{ name: "   " }, "nameMissing"],
    [{ locationId: null }, "locationMissing"],
    [{ code: "", name: "", locationId: null }, "codeShort"],
  ])("form %j: %s", (change, problem) => {
    expect(TillRules.problem({ ...form, ...change })).toBe(problem);
  });

  it("names each problem in the screen's words", () => {
    expect(TILL_COPY.codeShort).toBe("Type the 8-character code shown on the till.");
    expect(TILL_COPY.nameMissing).toBe("Give the till a name, like Front till.");
  });
});

// A key made for this test only, and signatures made with it by another ECDSA implementation.
const FIXED = {
  spki: "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAELtXmtnZtiHqC1hiwAUDvl/7pgXiz2LmHOU38dWgvgDsG/rsn3hV/Q9nRhbR/9CptBU9gMEpSlAtmxfReK+Q/aw==",
  claim: {
    text: "brenvik:claim:5f1c2a90-0d4e-4b7a-9a51-3c2e8f6b1d20:1765584000000",
    sig: "PuZaKOucQrOzt80iCGx2cLptWd9FdmryTtR8ETZ9AHCrAwQkt3Y0evAqoIOOqR/ATnSr3pXdv+rF9E90JSbcKQ==",
  },
  refresh: {
    text: "brenvik:refresh:login-42:1765584000123",
    sig: "pZ6TH9+FaLLijJJpenBLuCJtCi4Q3HKh01k6l0eIF9IYXLdD6KsAGUmShO6X+usBJgAJxsvSVbbHkHGQyZtvgw==",
  },
};

const bytes = (b64: string) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
const b64 = (u: Uint8Array) => btoa(String.fromCharCode(...u));
function flipByte(sigB64: string, at: number): string {
  const u = bytes(sigB64);
  u[at]! ^= 0x01;
  return b64(u);
}

async function webVerify(spki: string, text: string, sig: string): Promise<boolean> {
  const key = await crypto.subtle.importKey("spki", bytes(spki), { name: "ECDSA", namedCurve: "P-256" }, false, ["verify"]);
  return crypto.subtle.verify({ name: "ECDSA", hash: "SHA-256" }, key, bytes(sig), new TextEncoder().encode(text));
}

describe("signed texts", () => {
  it("writes the claim and refresh texts with the time in whole milliseconds", () => {
    expect(TillMessages.claim("5f1c2a90-0d4e-4b7a-9a51-3c2e8f6b1d20", 1765584000000)).toBe(FIXED.claim.text);
    expect(TillMessages.refresh("login-42", 1765584000123)).toBe(FIXED.refresh.text);
    expect(TillMessages.refresh("login-42", 1765584000123.9)).toBe(FIXED.refresh.text);
  });

  it.each([
    ["claim", FIXED.claim],
    ["refresh", FIXED.refresh],
  ])("a %s signature from elsewhere verifies here; a flipped byte or text is refused", async (_l, { text, sig }) => {
    expect(await webVerify(FIXED.spki, text, sig)).toBe(true);
    expect(await webVerify(FIXED.spki, text, flipByte(sig, 0))).toBe(false);
    expect(await webVerify(FIXED.spki, text, flipByte(sig, 63))).toBe(false);
    expect(await webVerify(FIXED.spki, text.replace(/0$/, "1").replace(/3$/, "4"), sig)).toBe(false);
  });

  it("the till's own signatures are 64 raw bytes that the double verifies, and refuses once a byte flips", async () => {
    const { p256KeyOf, verifiesOver } = await double();
    const key = createTillKey(memoryTillKeyVault());
    const spki = await key.publicKey();
    expect(bytes(spki)).toHaveLength(91);
    const serverKey = p256KeyOf(spki);
    for (const text of [TillMessages.claim("p-1", 1765584000000), TillMessages.refresh("login-42", 1765584000123)]) {
      const sig = await key.sign(text);
      expect(bytes(sig)).toHaveLength(64);
      expect(verifiesOver(serverKey, text, sig)).toBe(true);
      expect(verifiesOver(serverKey, text, flipByte(sig, 31))).toBe(false);
      expect(verifiesOver(serverKey, `${text}0`, sig)).toBe(false);
    }
    // The double also reads signatures made elsewhere the same way.
    expect(verifiesOver(p256KeyOf(FIXED.spki), FIXED.claim.text, FIXED.claim.sig)).toBe(true);
  });
});

describe("the device key", () => {
  it("is the same pair after its storage is read again, can't be exported, and is new after a reset", async () => {
    const vault = memoryTillKeyVault();
    const first = createTillKey(vault);
    const pub = await first.publicKey();
    const sig = await first.sign("brenvik:refresh:l:1");
    expect(vault.stored!.privateKey.extractable).toBe(false);
    await expect(crypto.subtle.exportKey("pkcs8", vault.stored!.privateKey)).rejects.toThrow();

    const reloaded = createTillKey(vault);
    expect(await reloaded.publicKey()).toBe(pub);
    expect(await webVerify(pub, "brenvik:refresh:l:1", sig)).toBe(true);
    expect(await webVerify(pub, "brenvik:refresh:l:2", await reloaded.sign("brenvik:refresh:l:2"))).toBe(true);

    await reloaded.reset();
    expect(vault.stored).toBeNull();
    const fresh = await reloaded.publicKey();
    expect(fresh).not.toBe(pub);
    expect(await createTillKey(vault).publicKey()).toBe(fresh);
  });

  it("a reset while the pair is being made leaves no pair behind", async () => {
    const vault = memoryTillKeyVault();
    const key = createTillKey(vault);
    const making = key.publicKey();
    await key.reset();
    await making;
    expect(vault.stored).toBeNull();
    // Made at most once per use: concurrent first uses share one pair.
    const [a, b] = await Promise.all([key.publicKey(), key.publicKey()]);
    expect(a).toBe(b);
  });
});
