// Screen roads reach what they test as a person does: by the side menu, the settings hub, the header
// and the links inside screens. A road that types an address walks past a screen nothing links to,
// and the fault never shows. A typed address stays only where the deep link itself is under test, and
// says so on its line ("// deep link: " and why).
import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const E2E = path.resolve(__dirname, "../../e2e");
const FOLDERS = ["lib", "pages", "roads"];

/** Ways a script moves the page to an address without a click. */
const TYPED_ADDRESS = [
  /history\.(pushState|replaceState)\s*\(/,
  /location\.(assign|replace)\s*\(/,
  /\b(window|document)\.location\s*=[^=]/,
  /\blocation\.(href|hash|pathname|search)\s*=[^=]/,
  /(?<![\w.$])location\s*=\s*["'`]/,
  /\bdriver\.get\s*\(/,
  /navigate\(\)\.to\s*\(/,
];
const MARKED = /\/\/ deep link: \S/;

function typedAddresses(): string[] {
  const out: string[] = [];
  for (const folder of FOLDERS) {
    for (const name of fs.readdirSync(path.join(E2E, folder)).filter((n) => n.endsWith(".mjs"))) {
      const lines = fs.readFileSync(path.join(E2E, folder, name), "utf8").split("\n");
      lines.forEach((line, i) => {
        const code = line.replace(/^\s*(\/\/|\*).*$/, "");
        if (TYPED_ADDRESS.some((p) => p.test(code)) && !MARKED.test(line)) out.push(`${folder}/${name}:${i + 1}: ${line.trim()}`);
      });
    }
  }
  return out;
}

describe("screen roads", () => {
  it("type no address but a deep link they test, marked on its line", () => {
    expect(typedAddresses()).toEqual([]);
  });
});
