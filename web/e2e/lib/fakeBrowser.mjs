// A stand-in for the system browser, installed as a program's default handler for http: it does
// what a person does on the double's authorization page (picks who they are, or cancels), follows
// the redirect to the program's loopback server and, as the served page's script does, hands the
// result back through /token. What it did goes to its log.
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const self = fileURLToPath(import.meta.url);

/**
 * Makes the browser the default for http and https of the program `name` (its XDG folders) before it
 * starts; `choice` is an e-mail of a seeded person or "cancel". Returns the browser's log file.
 */
export function installBrowser(harness, name, choice) {
  const xdg = join(harness.tmp, name, "xdg");
  const folder = join(harness.tmp, `${name}-browser`);
  mkdirSync(join(xdg, "data/applications"), { recursive: true });
  mkdirSync(join(xdg, "config"), { recursive: true });
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "choice"), choice);
  const log = join(folder, "browser.log");
  writeFileSync(
    join(xdg, "data/applications/test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${process.execPath} ${self} ${folder} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n",
  );
  writeFileSync(
    join(xdg, "config/mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\nx-scheme-handler/https=test-browser.desktop\n",
  );
  return log;
}

/** What the person picks on the next visit to the authorization page. */
export function chooseNext(harness, name, choice) {
  writeFileSync(join(harness.tmp, `${name}-browser`, "choice"), choice);
}

async function browse(folder, address) {
  const { readFileSync } = await import("node:fs");
  const say = (line) => appendFileSync(join(folder, "browser.log"), `${line}\n`);
  say(`open ${address}`);
  const page = await fetch(address);
  say(`page ${page.status}`);
  if (!page.ok) return;
  const choice = readFileSync(join(folder, "choice"), "utf8").trim();
  const form = new URL(address).searchParams;
  if (choice === "cancel") form.set("choice", "cancel");
  else form.set("email", choice);
  const answer = await fetch(new URL("/oauth2/authorize", address), {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: form.toString(),
    redirect: "manual",
  });
  const back = new URL(answer.headers.get("location") ?? "");
  say(`redirect ${back.origin}${back.pathname}`);
  const served = await fetch(back);
  say(`callback page ${served.status}`);
  const token = await fetch(new URL(`/token${back.search}`, back));
  say(`token ${token.status}`);
}

if (process.argv[1] === self) {
  const [folder, address] = process.argv.slice(2);
  browse(folder, address).catch((e) => appendFileSync(join(folder, "browser.log"), `failed ${e}\n`));
}
