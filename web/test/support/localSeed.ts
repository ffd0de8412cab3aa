// The double's demo shop written into a local shop database in the real schema (the columns both
// sides have), so local reads and the double answer about the same people, roles and rights.
import type { NativeDouble } from "./nativeDouble";

const SEED_MODULE = "../../../devserver/src/seed.ts";

export async function loadDemoShop(d: NativeDouble, tables: string[]): Promise<void> {
  const { defaultSeed } = (await import(/* @vite-ignore */ SEED_MODULE)) as { defaultSeed: () => { seed: { tables: Record<string, Array<Record<string, unknown>>> } } };
  const seed = defaultSeed().seed.tables;
  for (const t of tables) {
    const cols = new Set((d.db.prepare(`PRAGMA table_info(${t})`).all() as Array<{ name: string }>).map((c) => c.name));
    for (const row of seed[t] ?? []) {
      const keys = Object.keys(row).filter((k) => cols.has(k));
      d.db.prepare(`INSERT INTO ${t} (${keys.join(", ")}) VALUES (${keys.map(() => "?").join(", ")})`).run(...keys.map((k) => row[k] ?? null));
    }
  }
}
