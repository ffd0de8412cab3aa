// The signed-in account's profile: read from this computer's `users` row; saved on the server (the
// outbox does not carry the users table, so a local-only write would never leave this computer) and
// then mirrored into the local row.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { LocalServerPatch } from "../db/repo/localServerPatch";
import { SQLite } from "../db/registry";
import type { Row } from "../native/bridge";

export const ProfileRepo = {
  async fetchUser(userId: string): Promise<Row> {
    const db = await SQLite.getDb();
    const row = await db.queryOne("SELECT * FROM users WHERE id = ?", [userId]);
    if (!row) throw new AppError("Failed to fetch user: not found", "DB_ERROR");
    return row;
  },

  /** Saves the fields for the account; needs a shop open, as every local write does. */
  async save(userId: string, shopId: string | null, fields: Record<string, unknown>): Promise<Row> {
    if (!shopId) throw new AppError("Shop not found", "NO_SHOP_ID");
    await ApiClient.request<unknown>("/v1/me", { method: "PATCH", body: fields });
    const row = { id: userId, ...fields, updated_at: new Date().toISOString() };
    await LocalServerPatch.apply("users", [row]);
    return row;
  },
};
