// What the double holds outside its shop rows (invitations, legal documents, wallets, online orders,
// uploads, tokens...) lives in per-server books: plain objects, Maps and Sets that the routes change in
// place. Started with a data folder, the double keeps every book as one row of the `books` table in
// the shop's own database, so a restart finds them as they were.
//
// The books are not written by the routes themselves: each request's answer waits for `save`, which
// writes every book whose kept form changed since the last save, in one transaction. So an answered
// write is on disk before the client hears of it, and the route code stays as it was. Bytes (uploaded
// files, finished exports) go to files of their own under blobs/, named by their SHA-256, written and
// synced before the row that names them commits.

import { createHash, createPublicKey, KeyObject } from "node:crypto";
import { closeSync, existsSync, fsyncSync, mkdirSync, openSync, readFileSync, readdirSync, renameSync, rmSync, writeSync } from "node:fs";
import { join } from "node:path";
import type Database from "better-sqlite3";
import type { DevServer } from "./server.js";

interface Book {
  name: string;
  /** The book's value, or undefined while the server holds none (never used, or emptied by a reset). */
  get(dev: DevServer): unknown;
  put(dev: DevServer, value: unknown): void;
}

const BOOKS: Book[] = [];

/** Registers a book under a name that is its key in the database; names never change once used. */
export function keepBook(name: string, get: (dev: DevServer) => unknown, put: (dev: DevServer, value: any) => void): void {
  if (BOOKS.some((b) => b.name === name)) throw new Error(`book ${name} is kept twice`);
  BOOKS.push({ name, get, put });
}

/**
 * Keeps the per-server value of a module's WeakMap. A class instance is kept by the named fields of
 * its own and put back into a new instance from `make`; what it holds besides (clocks, the server)
 * comes from that new instance.
 */
export function keepPerServer<T extends object>(
  name: string,
  map: WeakMap<DevServer, T>,
  instance?: { make: (dev: DevServer) => T; fields: string[] },
): void {
  keepBook(
    name,
    (dev) => {
      const v = map.get(dev);
      if (v === undefined || !instance) return v;
      return Object.fromEntries(instance.fields.map((f) => [f, (v as Record<string, unknown>)[f]]));
    },
    (dev, value) => map.set(dev, instance ? Object.assign(instance.make(dev), value) : value),
  );
}

const TAG = "$kept";

export class Keeper {
  private readonly blobs: string;
  /** The last text saved (or loaded) per book; null: no row. */
  private readonly saved = new Map<string, string | null>();
  private readonly shaOf = new WeakMap<Uint8Array, string>();
  private readonly onDisk = new Set<string>();

  constructor(private readonly db: Database.Database, dir: string) {
    this.blobs = join(dir, "blobs");
    mkdirSync(this.blobs, { recursive: true, mode: 0o700 });
    db.exec("CREATE TABLE IF NOT EXISTS books (name TEXT PRIMARY KEY, data TEXT NOT NULL)");
  }

  /** Puts every kept book into a newly started server, then drops the files no book names any more. */
  load(dev: DevServer): void {
    const rows = this.db.prepare("SELECT name, data FROM books").all() as Array<{ name: string; data: string }>;
    const named = new Set<string>();
    for (const { name, data } of rows) {
      const book = BOOKS.find((b) => b.name === name);
      if (!book) continue;
      book.put(dev, this.decode(JSON.parse(data), named));
      this.saved.set(name, data);
    }
    for (const f of readdirSync(this.blobs)) if (!named.has(f)) rmSync(join(this.blobs, f), { force: true });
  }

  /** Writes every book whose kept form changed; a book that cannot be kept is said on stderr, not lost silently. */
  save(dev: DevServer): void {
    const changed: Array<[string, string | null]> = [];
    for (const book of BOOKS) {
      let text: string | null;
      try {
        const v = book.get(dev);
        text = v === undefined ? null : JSON.stringify(this.encode(v, book.name));
      } catch (e) {
        console.error(`book ${book.name} not kept: ${(e as Error).message}`);
        continue;
      }
      if ((this.saved.get(book.name) ?? null) !== text) changed.push([book.name, text]);
    }
    if (changed.length === 0) return;
    const put = this.db.prepare("INSERT INTO books (name, data) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET data = excluded.data");
    const drop = this.db.prepare("DELETE FROM books WHERE name = ?");
    this.db.transaction(() => {
      for (const [name, text] of changed) {
        if (text === null) drop.run(name);
        else put.run(name, text);
      }
    })();
    for (const [name, text] of changed) this.saved.set(name, text);
  }

  private encode(v: unknown, where: string): unknown {
    if (v === null || typeof v === "string" || typeof v === "number" || typeof v === "boolean") return v;
    if (v === undefined) return null;
    if (typeof v === "bigint") return { [TAG]: "bigint", v: v.toString() };
    if (Array.isArray(v)) return v.map((x) => this.encode(x, where));
    if (v instanceof Map) return { [TAG]: "map", v: [...v].map(([k, x]) => [this.encode(k, where), this.encode(x, where)]) };
    if (v instanceof Set) return { [TAG]: "set", v: [...v].map((x) => this.encode(x, where)) };
    if (v instanceof Uint8Array) return { [TAG]: "blob", sha: this.writeBlob(v) };
    if (v instanceof KeyObject) return { [TAG]: "spki", v: v.export({ type: "spki", format: "der" }).toString("base64") };
    if (v instanceof Date) return { [TAG]: "date", v: v.toISOString() };
    if (typeof v === "object") {
      const proto = Object.getPrototypeOf(v);
      if (proto !== Object.prototype && proto !== null) throw new Error(`${where}: a ${proto?.constructor?.name ?? "value"} cannot be kept`);
      const out: Record<string, unknown> = {};
      for (const [k, x] of Object.entries(v)) {
        if (k === TAG) throw new Error(`${where}: the key ${TAG} is taken`);
        if (x !== undefined) out[k] = this.encode(x, where);
      }
      return out;
    }
    throw new Error(`${where}: a ${typeof v} cannot be kept`);
  }

  private decode(v: unknown, named: Set<string>): unknown {
    if (Array.isArray(v)) return v.map((x) => this.decode(x, named));
    if (v === null || typeof v !== "object") return v;
    const o = v as Record<string, any>;
    switch (o[TAG]) {
      case undefined:
        return Object.fromEntries(Object.entries(o).map(([k, x]) => [k, this.decode(x, named)]));
      case "bigint":
        return BigInt(o.v);
      case "map":
        return new Map((o.v as unknown[][]).map(([k, x]) => [this.decode(k, named), this.decode(x, named)]));
      case "set":
        return new Set((o.v as unknown[]).map((x) => this.decode(x, named)));
      case "blob": {
        named.add(o.sha);
        this.onDisk.add(o.sha);
        const bytes = readFileSync(join(this.blobs, o.sha));
        this.shaOf.set(bytes, o.sha);
        return bytes;
      }
      case "spki":
        return createPublicKey({ key: Buffer.from(o.v, "base64"), format: "der", type: "spki" });
      case "date":
        return new Date(o.v);
      default:
        throw new Error(`unknown kept value ${String(o[TAG])}`);
    }
  }

  /** Writes the bytes once under their SHA-256 and syncs them, so a row naming them never names a torn file. */
  private writeBlob(bytes: Uint8Array): string {
    let sha = this.shaOf.get(bytes);
    if (sha === undefined) {
      sha = createHash("sha256").update(bytes).digest("hex");
      this.shaOf.set(bytes, sha);
    }
    if (this.onDisk.has(sha)) return sha;
    const file = join(this.blobs, sha);
    if (!existsSync(file)) {
      const tmp = `${file}.tmp`;
      const fd = openSync(tmp, "w", 0o600);
      try {
        writeSync(fd, bytes);
        fsyncSync(fd);
      } finally {
        closeSync(fd);
      }
      renameSync(tmp, file);
      const dirFd = openSync(this.blobs, "r");
      try {
        fsyncSync(dirFd);
      } finally {
        closeSync(dirFd);
      }
    }
    this.onDisk.add(sha);
    return sha;
  }
}
