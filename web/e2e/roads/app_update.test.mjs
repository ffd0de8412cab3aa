// Updating the program from the update endpoint, as a shop sees it: the installed till finds a new
// version, downloads it with progress and, on "Restart", comes back as that version; packages that
// are tampered with, signed by another key or signed as an older version are refused and the
// running version stays. The installation is laid out as a shop's is: versions/<version>/ and a
// `current` link; the two test builds (0.1.41 and 0.1.42) carry the double's test key.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, readFileSync, readlinkSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { UpdateCard } from "../pages/UpdateCard.mjs";

const built = join(root, "build/src");
const keyDir = join(root, "build/update-test");
const programs = { "0.1.41": join(built, "brenvik-pos-update-current"), "0.1.42": join(built, "brenvik-pos-update-next") };
const missing =
  missingForScreens() ?? (Object.values(programs).every(existsSync) ? null : "the update test builds are not built");

// Run in every page: notes each line the update card shows, so that a download too quick to watch
// still tells which percentages it showed.
const cardWatch = `
window.__cardLines = [];
new MutationObserver(() => {
  const card = document.querySelector("[data-testid='update-card'] .update-card-subtitle");
  const line = card ? card.textContent : null;
  if (line && window.__cardLines[window.__cardLines.length - 1] !== line) window.__cardLines.push(line);
}).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
`;

/** A program folder as a package holds it: the program and its assets. */
function programFolder(dir, version) {
  mkdirSync(dir, { recursive: true });
  cpSync(programs[version], join(dir, "brenvik-pos"));
  if (existsSync(join(built, "assets"))) cpSync(join(built, "assets"), join(dir, "assets"), { recursive: true });
}

describe("application update", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let install;
  let pkg;
  let till;
  before(async () => {
    process.env.BRENVIK_UPDATE_KEY_DIR = keyDir;
    h = await Harness.open("app-update");
    install = join(h.tmp, "install");
    programFolder(join(install, "versions/0.1.41"), "0.1.41");
    symlinkSync("versions/0.1.41", join(install, "current"));
    programFolder(join(h.tmp, "next"), "0.1.42");
    pkg = join(h.tmp, "brenvik-pos-0.1.42.tar");
    execFileSync("tar", ["--format=ustar", "--owner=0", "--group=0", "-C", join(h.tmp, "next"), "-cf", pkg, "."]);
  });
  after(async () => {
    await h?.close();
  });

  const offer = (extra = {}) => h.double.control("POST", "update-offer", { version: "0.1.42", package_file: pkg, ...extra });
  const current = () => readlinkSync(join(install, "current"));

  test("refused packages leave the running version in place", async () => {
    const refusals = [
      ["tampered", { tamper: true }, "The update's signature does not match its file."],
      ["other-key", { signer: "other" }, /^The update was signed with another key \([0-9A-F]{16}\)\.$/],
      ["older-version", { signed_version: "0.1.40" }, "The update is signed as version 0.1.40, not 0.1.42."],
    ];
    for (const [name, change, text] of refusals) {
      await offer(change);
      if (!till) {
        const script = join(h.tmp, "card-watch.js");
        writeFileSync(script, cardWatch);
        till = await h.startProgram("till", {
          program: join(install, "current/brenvik-pos"),
          env: { BRENVIK_TEST_HOOKS: "1", BRENVIK_E2E_SCRIPT: script },
        });
        await till.resize(1280, 800);
      }
      else await till.driver.navigate().refresh();
      const card = new UpdateCard(till.driver);
      const lines = await card.waitForTitle("Update failed");
      if (typeof text === "string") assert.equal(lines[1], text, name);
      else assert.match(lines[1], text, name);
      assert.deepEqual(lines.slice(2), ["Later", "Retry"]);
      await till.screenshot(`refused-${name}`);
      assert.equal(current(), "versions/0.1.41");
      assert.deepEqual(readdir(join(install, "versions")), ["0.1.41"], "nothing was unpacked");
    }
  });

  test("a found update downloads with progress, and Restart comes back as the new version", async () => {
    await offer();
    await till.driver.navigate().refresh();
    const card = new UpdateCard(till.driver);
    const ready = await card.waitForTitle("Update ready");
    assert.deepEqual(ready, ["Update ready", "v0.1.42 · restart to finish", "Later", "Restart"]);
    assert.equal(await card.progress(), null);
    const shown = await till.driver.executeScript("return window.__cardLines");
    const percents = shown.map((l) => /^v0\.1\.42 · (\d+)%$/.exec(l)?.[1]).filter(Boolean).map(Number);
    assert.ok(percents.length > 0, `no progress shown: ${JSON.stringify(shown)}`);
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b), "progress never goes back");
    await till.screenshot("update-ready");
    const pid = programPid();
    await card.press("Restart").catch(() => undefined); // the page goes with the old program
    await waitFor("the new version to run and keep itself", async () => {
      return current() === "versions/0.1.42" && !existsSync(join(install, "update-trial.json"));
    }, 60000).catch((e) => {
      const trial = join(install, "update-trial.json");
      const log = join(h.tmp, "till", "program.log");
      throw new Error(`${e.message}; current ${current()}, trial ${existsSync(trial) ? readFileSync(trial, "utf8") : "none"}; the program's log ends:\n${
        existsSync(log) ? readFileSync(log, "utf8").split("\n").slice(-40).join("\n") : "(no log)"}`);
    });
    assert.equal(programPid(), pid, "the restart replaced the program in place");
    assert.equal(readlinkSync(`/proc/${pid}/exe`), join(install, "versions/0.1.42/brenvik-pos"));
    assert.deepEqual(readdir(join(install, "versions")), ["0.1.41", "0.1.42"]);
    await screenshotDisplay("restarted");
  });

  /** The pid of the program running from this installation. */
  function programPid() {
    const out = execFileSync("pgrep", ["-f", `^${join(install, "current/brenvik-pos")}`], { encoding: "utf8" }).trim();
    return Number(out.split("\n")[0]);
  }

  function readdir(dir) {
    return execFileSync("ls", [dir], { encoding: "utf8" }).trim().split("\n").sort();
  }

  /** The whole display as the shop's screen shows it (the driver lost its session with the old program). */
  async function screenshotDisplay(name) {
    const file = join(h.screenshotDir, `${name}.png`);
    await new Promise((r) => setTimeout(r, 3000));
    execFileSync("import", ["-window", "root", file], { env: { ...process.env, ...h.display.env, DISPLAY: h.display.display } });
    assert.ok(readFileSync(file).length > 0);
  }
});
