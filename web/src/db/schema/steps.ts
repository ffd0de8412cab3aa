import type { HostDb } from "../host";
import { log } from "../../log";

/** Runs one statement; a failure is logged with its label and rethrown unchanged. */
export async function execOne(db: HostDb, sql: string, label: string): Promise<void> {
  try {
    await db.execute(sql);
  } catch (e) {
    log.error(`Local Database Failed: ${label}`, e instanceof Error ? e.message : e);
    throw e;
  }
}

async function columnNames(db: HostDb, table: string): Promise<string[]> {
  const rows = await db.query(`PRAGMA table_info(${table});`);
  return rows.map((r) => String(r.name));
}

/** Appends a column to an existing table that lacks it; a table not created yet is left alone. */
export async function addColumnIfMissing(db: HostDb, table: string, definition: string): Promise<boolean> {
  const column = definition.trim().split(/\s+/)[0] ?? "";
  const names = await columnNames(db, table);
  if (names.length === 0 || names.includes(column)) return false;
  try {
    await db.execute(`ALTER TABLE ${table} ADD COLUMN ${definition};`);
  } catch (e) {
    // A start of the page before a reload can still be running on another connection and add the
    // column between the look and the change; the column is there either way.
    if ((await columnNames(db, table)).includes(column)) return false;
    log.error(`Local Database Failed: addColumnIfMissing ${table}.${column}`, e instanceof Error ? e.message : e);
    throw e;
  }
  return true;
}

export async function dropColumnIfExists(db: HostDb, table: string, column: string): Promise<void> {
  const names = await columnNames(db, table);
  if (!names.includes(column)) return;
  await execOne(db, `ALTER TABLE ${table} DROP COLUMN ${column};`, `dropColumnIfExists ${table}.${column}`);
}

/** The form SQLite keeps in sqlite_master, so an unchanged definition compares equal. */
export function normaliseDefinition(sql: string): string {
  return sql
    .replace(/IF NOT EXISTS\s/i, "")
    .replace(/\s+/g, " ")
    .replace(/[\s;]+$/, "")
    .trim();
}

/** A trigger's stored definition; undefined when no trigger of that name exists. */
async function storedTrigger(db: HostDb, name: string): Promise<unknown> {
  const rows = await db.query("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?;", [name]);
  return rows.length > 0 ? (rows[0]?.sql ?? null) : undefined;
}

const sameDefinition = (stored: unknown, sql: string) =>
  typeof stored === "string" && normaliseDefinition(stored) === normaliseDefinition(sql);

/** Whether a trigger of this name is stored with a definition other than `sql`; false when there is none. */
export async function triggerDiffers(db: HostDb, name: string, sql: string): Promise<boolean> {
  const stored = await storedTrigger(db, name);
  return stored !== undefined && !sameDefinition(stored, sql);
}

/** Creates a trigger, or replaces it when its stored definition differs; true when one was replaced. */
export async function ensureTrigger(db: HostDb, name: string, sql: string): Promise<boolean> {
  const stored = await storedTrigger(db, name);
  if (sameDefinition(stored, sql)) return false;
  if (stored !== undefined) await execOne(db, `DROP TRIGGER IF EXISTS ${name};`, `ensureTrigger drop ${name}`);
  await execOne(db, sql, `ensureTrigger create ${name}`);
  return stored !== undefined;
}

/**
 * Drops an index stored with a definition other than `sql` (a CREATE INDEX IF NOT EXISTS), so the
 * index list that follows builds it anew; true when one was dropped. An index's name stays when its
 * expression changes, and IF NOT EXISTS alone would keep the older one.
 */
export async function dropIndexIfChanged(db: HostDb, sql: string): Promise<boolean> {
  const name = /^CREATE\s+(?:UNIQUE\s+)?INDEX\s+IF\s+NOT\s+EXISTS\s+([A-Za-z_][A-Za-z0-9_]*)\s/i.exec(sql)?.[1];
  if (!name) throw new Error(`Not an index definition: ${sql}`);
  const rows = await db.query("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?;", [name]);
  if (rows.length === 0 || sameDefinition(rows[0]?.sql, sql)) return false;
  await execOne(db, `DROP INDEX IF EXISTS ${name};`, `dropIndexIfChanged ${name}`);
  return true;
}

/** Makes the sync engine download a table again: nothing of it counts as confirmed, and it leaves every shop's finished list. */
export async function resyncTable(db: HostDb, table: string): Promise<void> {
  await execOne(db, `UPDATE ${table} SET sync_seq = 0;`, `resyncTable ${table}: sync_seq`);
  const meta = await db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'sync_meta';");
  if (meta.length === 0) return;
  await execOne(
    db,
    `UPDATE sync_meta SET value = (SELECT json_group_array(j.value) FROM json_each(sync_meta.value) j WHERE j.value <> '${table}') WHERE key = 'synced_tables' AND json_valid(value);`,
    `resyncTable ${table}: synced_tables`,
  );
}
