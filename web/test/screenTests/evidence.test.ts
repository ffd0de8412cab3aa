// A failed road's evidence, kept apart from the retry that follows it: a folder of its own with each
// program's picture, page state and output, and copies of the screenshots the failed run took; the
// guess made when a hook may have failed is dropped again when the road passes.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

const EVIDENCE = resolve(__dirname, "../../e2e/lib/evidence.mjs");

/** Runs a road process that took one screenshot, kept evidence and ended with `code`; the folder's files. */
function road(dir: string, o: { tentative: boolean; code: number }): string[] {
  const script = `
    import { writeFileSync } from "node:fs";
    import { keepEvidence, noteScreenshot } from ${JSON.stringify(EVIDENCE)};
    const dir = process.argv[1];
    writeFileSync(dir + "/sale-done.png", "picture");
    noteScreenshot(dir, dir + "/sale-done.png");
    const page = { url: "brenvik://localhost/dashboard", readyState: "complete", sinceLoadMs: 4000, headings: ["Brenvik"],
      startScreen: { splash: "Setting up local database…", failure: null, starting: true }, gate: null, errorPage: false };
    const till = { name: "till", output: () => "the program's last lines",
      driver: { executeScript: async () => page, takeScreenshot: async () => Buffer.from("now").toString("base64") } };
    await keepEvidence(dir, [till], "the device gate did not settle", { tentative: ${o.tentative} });
    process.exitCode = ${o.code};
  `;
  try {
    execFileSync(process.execPath, ["--input-type=module", "-e", script, dir]);
  } catch {
    // the failing road's own exit code
  }
  return readdirSync(dir).sort();
}

describe("a failed road's evidence", () => {
  const dirs: string[] = [];
  const fresh = () => {
    const d = mkdtempSync(join(tmpdir(), "evidence-"));
    dirs.push(d);
    return d;
  };
  afterEach(() => dirs.splice(0).forEach((d) => rmSync(d, { recursive: true, force: true })));

  it("keeps the failed run's pictures and where the page stood under a folder the retry does not write", () => {
    const dir = fresh();
    const [failed] = road(dir, { tentative: false, code: 1 }).filter((f) => f.startsWith("failed-"));
    expect(failed).toBeDefined();
    const kept = join(dir, String(failed));
    expect(readdirSync(kept).sort()).toEqual(["sale-done.png", "till-output.txt", "till-page.json", "till.png", "why.txt"]);
    const page = JSON.parse(readFileSync(join(kept, "till-page.json"), "utf8"));
    expect(page.where).toBe('/dashboard: the start screen ("Setting up local database…") (loaded 4 s ago)');
    expect(readFileSync(join(kept, "why.txt"), "utf8")).toContain("the device gate did not settle");

    // The retry writes the same name beside it; the failed run's copy stays as it was.
    writeFileSync(join(dir, "sale-done.png"), "the retry's picture");
    expect(readFileSync(join(kept, "sale-done.png"), "utf8")).toBe("picture");
  });

  it.each([
    ["a road that passes drops what it kept on a guess", { tentative: true, code: 0 }, false],
    ["a road that fails keeps what it kept on a guess", { tentative: true, code: 1 }, true],
  ])("%s", (_, o, kept) => {
    const dir = fresh();
    expect(road(dir, o).some((f) => f.startsWith("failed-"))).toBe(kept);
  });
});
