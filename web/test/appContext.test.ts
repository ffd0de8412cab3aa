import { describe, expect, it } from "vitest";
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createHash } from "node:crypto";
// @ts-expect-error plain ES module without types
import * as cfg from "../app-context/config.mjs";

const script = join(__dirname, "..", "scripts", "app-context.mjs");

function runOn(files: Record<string, string>) {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-out-"));
  for (const [p, text] of Object.entries(files)) {
    mkdirSync(join(dir, p, ".."), { recursive: true });
    writeFileSync(join(dir, p), text);
  }
  const r = spawnSync(process.execPath, [script], { env: { ...process.env, BRENVIK_WEB_OUT: dir }, encoding: "utf8" });
  return { ...r, dir };
}

const INDEX = `<!doctype html><html><head><title>T</title></head><body><script type="module" src="/assets/a.js"></script><script>window.x=1</script></body></html>`;

describe("application context", () => {
  it("fails the build when there is no script to hash", () => {
    const r = runOn({ "index.html": INDEX.replace(/<script[\s\S]*<\/script>/, "") });
    expect(r.status).not.toBe(0);
    expect(r.stderr).toMatch(/global script hash list would be empty/);
  });

  it("hashes every script file and inline script and completes the policy per page", () => {
    const r = runOn({ "index.html": INDEX, "assets/a.js": "console.log(1)" });
    expect(r.status, r.stderr).toBe(0);
    const ctx = JSON.parse(readFileSync(join(r.dir, "app-context.json"), "utf8"));
    const h = (s: string) => `'sha256-${createHash("sha256").update(s).digest("base64")}'`;
    expect(ctx.scriptHashes.global).toEqual([h("console.log(1)")]);
    expect(ctx.scriptHashes.pages["/signin/oauth.html"]).toEqual([h("window.x=1")]);
    const scriptSrc = ctx.pagePolicies["/index.html"].split("; ")[1];
    expect(scriptSrc).toBe(`script-src 'self' 'unsafe-inline' ${h("console.log(1)")} ${h("window.x=1")}`);
    expect(Object.keys(ctx.pagePolicies)).toHaveLength(13);
    expect(readFileSync(join(r.dir, "404.html"), "utf8")).toContain('name="robots" content="noindex"');
    expect(ctx.csp.split("; ").map((d: string) => d.split(" ")[0])).toEqual([
      "default-src", "script-src", "style-src", "font-src", "img-src", "media-src", "connect-src",
    ]);
    // Pages may fetch cached media (to play a video as a blob) as well as show it.
    for (const name of ["media-src", "connect-src"]) {
      const sources = ctx.csp.split("; ").find((d: string) => d.startsWith(`${name} `)).split(" ");
      expect(sources, name).toEqual(expect.arrayContaining(["brenvik-media:", "http://brenvik-media.localhost"]));
    }
  });

  it("grants the till every command and the customer display only what its page calls", () => {
    const [till, display] = cfg.commandGrants();
    expect(till.windows).toEqual(["main", "receipt-*"]);
    expect(till.commands).toEqual(expect.arrayContaining(["query_local", "execute_local", "execute_local_transaction"]));
    expect(till.commands).toHaveLength(45);
    // It draws the till's snapshots with pictures from the media cache: no shop rows, no database switch.
    expect(display.windows).toEqual(["customer-display"]);
    expect(display.commands).toEqual(["resolve_media"]);
    // Pictures for upload are encoded in the till's own window only.
    expect(cfg.commandGrants()[2]).toEqual({ windows: ["main"], commands: ["encode_webp"] });
  });

  it("lists each plugin command once for all windows and the updater again for the till alone", () => {
    const grants = cfg.permissionGrants() as { key: string; windows: string[] }[];
    expect(new Set(grants.map((g) => g.key)).size).toBe(146);
    expect(grants.filter((g) => g.key.startsWith("plugin:updater|") && g.windows.join() === "main")).toHaveLength(4);
    for (const refused of ["plugin:window|close", "plugin:shell|open", "plugin:process|restart"]) {
      expect(grants.some((g) => g.key === refused)).toBe(false);
    }
  });

  it("carries the updater's public key in the two-line form with our own key id", () => {
    const { pubkey, endpoints } = cfg.plugins.updater;
    expect(pubkey).toHaveLength(152);
    const [comment, key] = Buffer.from(pubkey, "base64").toString("utf8").split("\n");
    const id = /^untrusted comment: minisign public key ([0-9A-F]{16})$/.exec(comment!)![1]!;
    const raw = Buffer.from(key!, "base64");
    expect([key!.length, raw.length, raw.subarray(0, 2).toString()]).toEqual([56, 42, "Ed"]);
    expect(Buffer.from(raw.subarray(2, 10)).reverse().toString("hex").toUpperCase()).toBe(id);
    expect(endpoints[0]).toMatch(/^https:\/\/.*\/update\/\{\{target\}\}\/\{\{arch\}\}\/\{\{current_version\}\}$/);
    expect(cfg.plugins["deep-link"].desktop.schemes).toEqual([cfg.identity.identifier]);
  });
});
