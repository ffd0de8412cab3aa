// How many invitations this device may still send for a shop today (UTC): counted in the web view's
// local storage. The server keeps the same limit; this count only spares a refused request.
import { AppError } from "../api/errors";
import { Storage } from "../db/storage";

export const INVITES_PER_DAY = 30;
export const INVITE_LIMIT_TEXT = `You've reached the daily invite limit (${INVITES_PER_DAY}) for this shop.`;

const keyOf = (shopId: string, now: Date) => `invite_count_${shopId}_${now.toISOString().slice(0, 10)}`;

async function count(shopId: string, now: Date): Promise<number> {
  const n = Number(await Storage.getItem(keyOf(shopId, now)));
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

export const InviteLimit = {
  async remaining(shopId: string, now = new Date()): Promise<number> {
    return Math.max(0, INVITES_PER_DAY - (await count(shopId, now)));
  },
  /** Refuses before any request once today's invitations are spent. */
  async ensure(shopId: string, now = new Date()): Promise<void> {
    if ((await InviteLimit.remaining(shopId, now)) <= 0) throw new AppError(INVITE_LIMIT_TEXT, "INVITE_LIMIT");
  },
  async count(shopId: string, now = new Date()): Promise<void> {
    await Storage.setItem(keyOf(shopId, now), String((await count(shopId, now)) + 1));
  },
};
