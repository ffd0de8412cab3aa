// After the web build: writes a shell for every page, hashes every script, completes the policy
// per page and writes out/app-context.json for the native build. Fails on an empty global hash list.
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";
import * as cfg from "../app-context/config.mjs";

const root = fileURLToPath(new URL("..", import.meta.url));
const out = process.env.BRENVIK_WEB_OUT || join(root, "..", "out");
const apiBase = process.env.BRENVIK_API_BASE || "http://127.0.0.1:8787";

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    return statSync(p).isDirectory() ? walk(p) : [p];
  });
}

const sha = (bytes) => `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
const webPath = (p) => "/" + relative(out, p).split(sep).join("/");

// 1. One shell per page: the same document, so that each route is served by its own file.
const index = readFileSync(join(out, "index.html"), "utf8");
for (const page of cfg.pages) {
  if (page === "/index.html") continue;
  let html = index;
  if (page === "/404.html") html = html.replace("</title>", '</title>\n    <meta name="robots" content="noindex" />');
  const target = join(out, page.slice(1));
  mkdirSync(dirname(target), { recursive: true });
  writeFileSync(target, html);
}

// 2. Hashes: one per script file, and one per inline script of each page.
const files = walk(out);
const global = files.filter((f) => /\.m?js$/.test(f)).sort().map((f) => sha(readFileSync(f)));
if (global.length === 0) {
  console.error("app-context: no script files found in out/: the global script hash list would be empty");
  process.exit(1);
}
const INLINE = /<script\b(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/gi;
const pageHashes = {};
for (const page of cfg.pages) {
  const html = readFileSync(join(out, page.slice(1)), "utf8");
  pageHashes[page] = [...html.matchAll(INLINE)].map((m) => sha(Buffer.from(m[1], "utf8")));
}

// 3. The configured policy, and the policy completed for each page.
const directives = cfg.cspDirectives();
const render = (d) => d.map(([name, sources]) => `${name} ${sources.join(" ")}`).join("; ");
const csp = render(directives);
const pagePolicies = {};
for (const page of cfg.pages) {
  const hashes = [...global, ...pageHashes[page]];
  const completed = directives.map(([name, sources]) => {
    if (name !== "script-src" || hashes.length === 0) return [name, sources];
    const withSelf = sources.includes("'self'") ? sources : ["'self'", ...sources];
    return [name, [...withSelf, ...hashes]];
  });
  pagePolicies[page] = render(completed);
}

const context = {
  ...cfg.identity,
  build: cfg.build,
  windows: [cfg.mainWindow],
  plugins: cfg.plugins,
  apiBase,
  csp,
  scriptHashes: { global, pages: pageHashes },
  pagePolicies,
  capabilities: {
    commands: cfg.commandGrants(),
    permissions: cfg.permissionGrants(),
    globalScopes: cfg.globalScopes,
  },
  assets: files.filter((f) => !f.endsWith("app-context.json")).map(webPath).sort(),
};
writeFileSync(join(out, "app-context.json"), JSON.stringify(context, null, 2) + "\n");
console.log(`app-context: ${global.length} script hashes, ${cfg.pages.length} pages, ${context.capabilities.permissions.length} plugin grants`);
