// Terms of Service and Privacy Policy on the sign-in screens: the document's published address goes
// to the system browser, and nothing but an https address ever does.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { LegalApi } from "../../src/api/endpoints";
import { openLegalDocument, type LegalLinkKind } from "../../src/accounts/legalLinks";
import { accessTokenForRequest, onUnauthorized } from "../../src/identity/session";
import { control, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";

const docs = (...d: Array<[string, string]>) => ({ needsAcceptance: false, documents: d.map(([type, url]) => ({ type, url, title: type })) });

describe("which address a legal link hands the browser", () => {
  it.each<[string, LegalLinkKind, unknown, string | null]>([
    ["the terms' https address", "terms", docs(["terms", "https://x.test/t"], ["privacy", "https://x.test/p"]), "https://x.test/t"],
    ["the privacy policy's, not the terms'", "privacy", docs(["terms", "https://x.test/t"], ["privacy", "https://x.test/p"]), "https://x.test/p"],
    ["a longer type of the same kind", "terms", docs(["terms_of_service", "https://x.test/tos"]), "https://x.test/tos"],
    ["plain http", "terms", docs(["terms", "http://x.test/t"]), null],
    ["a script address", "terms", docs(["terms", "javascript:alert(1)"]), null],
    ["a file", "privacy", docs(["privacy", "file:///etc/passwd"]), null],
    ["an address that is no URL", "terms", docs(["terms", "x.test/t"]), null],
    ["no document of that kind", "privacy", docs(["terms", "https://x.test/t"]), null],
    ["a type that only starts alike", "terms", docs(["termsheet", "https://x.test/s"]), null],
    ["an answer that is no status", "terms", "nonsense", null],
  ])("%s", async (_label, kind, answer, expected) => {
    const opened: string[] = [];
    const ok = await openLegalDocument(kind, { status: async () => answer, open: async (u) => void opened.push(u) });
    expect([ok, opened]).toEqual([expected !== null, expected === null ? [] : [expected]]);
  });

  it("a status that cannot be read, or an opener that refuses, opens nothing and says so", async () => {
    const refuse = async () => {
      throw new Error("offline");
    };
    expect(await openLegalDocument("terms", { status: refuse, open: async () => {} })).toBe(false);
    expect(await openLegalDocument("terms", { status: async () => docs(["terms", "https://x.test/t"]), open: refuse })).toBe(false);
  });
});

describe("against the double, signed out", () => {
  let dev: DevServer;
  beforeAll(async () => {
    dev = await startBackend();
  });
  afterAll(async () => {
    await dev?.close();
  });
  beforeEach(async () => {
    memoryStorage();
    await control(dev, "POST", "/reset");
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: accessTokenForRequest, onUnauthorized });
  });

  it("the sign-in screen's Terms and Privacy open the addresses the backend publishes", async () => {
    const opened: string[] = [];
    const open = async (u: string) => void opened.push(u);
    const status = (app: string) => LegalApi.status(app);
    expect(await openLegalDocument("terms", { status, open })).toBe(true);
    expect(await openLegalDocument("privacy", { status, open })).toBe(true);
    expect(opened).toEqual(["https://brenvik.test/legal/terms", "https://brenvik.test/legal/privacy"]);
  });
});
