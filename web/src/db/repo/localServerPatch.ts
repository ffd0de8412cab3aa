// Values the server confirmed, copied into local rows without an outbox row; a row the local
// database holds newer is left alone.
import { localEventBus } from "../buses";
import { HostDbAdapter } from "../host";

const PLAIN = /^[a-z_]+$/;

export const LocalServerPatch = {
  async apply(table: string, rows: Array<Record<string, unknown>>, db = new HostDbAdapter()): Promise<void> {
    if (!rows || rows.length === 0 || !PLAIN.test(table)) return;
    await db.transaction(async (tx) => {
      for (const row of rows) {
        const keys = Object.keys(row).filter((k) => k !== "id" && PLAIN.test(k));
        if (keys.length === 0 || row.id === undefined) continue;
        const values = keys.map((k) => {
          const v = row[k];
          if (typeof v === "boolean") return v ? 1 : 0;
          if (v !== null && typeof v === "object") return JSON.stringify(v);
          return v ?? null;
        });
        await tx.execute(
          `UPDATE "${table}" SET ${keys.map((k) => `"${k}" = ?`).join(", ")} WHERE "id" = ? AND ("updated_at" IS NULL OR "updated_at" < ?)`,
          [...values, row.id, row.updated_at ?? null],
        );
      }
    });
    localEventBus.emit(table);
  },
};
