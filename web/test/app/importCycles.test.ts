// The session, the sync engine, the shops and the ownership rules once imported each other in one
// loop, so no one file told how a sign-out or a shop switch goes. `app/sessionLifecycle.ts` drives
// them and nothing it reaches imports it back (only screens call it); this keeps any new loop through
// those folders from creeping in. Type-only imports count: a loop of types is the same tangle to read.
import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const SRC = path.resolve(__dirname, "../../src");
const GUARDED = ["identity/", "sync/", "shops/", "ownership/"];

// Around the database registry and the one write path, with only type imports on the way back (no
// loop when the code runs); it belongs to the database's own layout, not to the session's.
const KNOWN = [["db/host.ts", "db/registry.ts", "sync/localStore.ts"]];

const IMPORT = /\b(?:import|export)\s+(?:type\s+)?(?:[\w$*{}\s,]+?\s+from\s+)?["'](\.{1,2}\/[^"']+)["']|\bimport\(\s*["'](\.{1,2}\/[^"']+)["']\s*\)/g;

/** Each file's relative imports that name another file of the set (file names relative to the root). */
function importGraph(sources: Map<string, string>): Map<string, string[]> {
  const resolve = (from: string, spec: string): string | null => {
    const base = path.posix.join(path.posix.dirname(from), spec);
    return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((c) => sources.has(c)) ?? null;
  };
  const graph = new Map<string, string[]>();
  for (const [file, text] of sources) {
    const to = new Set<string>();
    for (const m of text.matchAll(IMPORT)) {
      const target = resolve(file, (m[1] ?? m[2])!);
      if (target) to.add(target);
    }
    graph.set(file, [...to]);
  }
  return graph;
}

/** Every set of files that reach each other through imports (Tarjan), each sorted, largest first. */
function cycles(graph: Map<string, string[]>): string[][] {
  let next = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[][] = [];
  const visit = (v: string): void => {
    index.set(v, next);
    low.set(v, next);
    next += 1;
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) {
        low.set(v, Math.min(low.get(v)!, index.get(w)!));
      }
    }
    if (low.get(v) !== index.get(v)) return;
    const group: string[] = [];
    let w: string;
    do {
      w = stack.pop()!;
      onStack.delete(w);
      group.push(w);
    } while (w !== v);
    if (group.length > 1 || (graph.get(v) ?? []).includes(v)) found.push(group.sort());
  };
  for (const v of [...graph.keys()].sort()) if (!index.has(v)) visit(v);
  return found.sort((a, b) => b.length - a.length);
}

function sourcesUnder(root: string): Map<string, string> {
  const sources = new Map<string, string>();
  const walk = (dir: string): void => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else if (/\.tsx?$/.test(e.name)) sources.set(path.relative(root, full).split(path.sep).join("/"), fs.readFileSync(full, "utf8"));
    }
  };
  walk(root);
  return sources;
}

describe("import loops", () => {
  it("finds a loop closed by a type import, a dynamic import or a detour through another folder", () => {
    const graph = importGraph(
      new Map([
        ["sync/a.ts", 'import { b } from "../identity/b";\nimport "./side";'],
        ["identity/b.ts", 'import {\n  c,\n  type C,\n} from "../app/c";'],
        ["app/c.ts", 'import type { A } from "../sync/a";'],
        ["sync/side.ts", 'export * from "./d";'],
        ["sync/d.ts", 'const later = () => import("./side");'],
        ["shops/e.ts", 'import { a } from "../sync/a";'],
        ["shops/f.ts", 'import { e } from "./e";'],
      ]),
    );
    expect(cycles(graph)).toEqual([["app/c.ts", "identity/b.ts", "sync/a.ts"], ["sync/d.ts", "sync/side.ts"]]);
  });

  it("none runs through the session, sync, shop or ownership modules", () => {
    const graph = importGraph(sourcesUnder(SRC));
    // A reader that saw no imports would pass for the wrong reason.
    expect(graph.get("app/sessionLifecycle.ts")).toEqual(expect.arrayContaining(["sync/desktopSync.ts", "sync/unsentActions.ts"]));
    const touching = cycles(graph).filter((group) => group.some((f) => GUARDED.some((dir) => f.startsWith(dir))));
    const loops = touching
      .filter((group) => !KNOWN.some((known) => known.join() === group.join()))
      .map((group) => group.map((f) => `${f} -> ${graph.get(f)!.filter((t) => group.includes(t)).join(", ")}`));
    expect(loops).toEqual([]);
  });
});
