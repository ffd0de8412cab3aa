import { describe, expect, it } from "vitest";
import type { HostDb } from "../../src/db/host";
import { addColumnIfMissing } from "../../src/db/schema/steps";

/** A table whose columns another connection may change between two of this one's statements. */
function tableWith(columns: string[], onAlter: (sql: string) => void): HostDb {
  const db = {
    query: async () => columns.map((name) => ({ name })),
    execute: async (sql: string) => onAlter(sql),
  };
  return db as unknown as HostDb;
}

describe("addColumnIfMissing", () => {
  it("takes a column that another start added meanwhile as added, and still reports real failures", async () => {
    const cols = ["id"];
    const raced = tableWith(cols, () => {
      cols.push("sync_seq");
      throw new Error("duplicate column name: sync_seq");
    });
    await expect(addColumnIfMissing(raced, "sales", "sync_seq INTEGER NOT NULL DEFAULT 0")).resolves.toBe(false);

    const broken = tableWith(["id"], () => {
      throw new Error("database is locked");
    });
    await expect(addColumnIfMissing(broken, "sales", "sync_seq INTEGER")).rejects.toThrow("database is locked");

    const altered: string[] = [];
    const plain = tableWith(["id"], (sql) => altered.push(sql));
    await expect(addColumnIfMissing(plain, "sales", "note TEXT")).resolves.toBe(true);
    expect(altered).toEqual(["ALTER TABLE sales ADD COLUMN note TEXT;"]);
  });
});
