// Saving and removing a price tier, always against the server: prices must agree on every till, so
// nothing is written offline. The server's tiers are read first (still there, unchanged, not a
// duplicate); after a failure without an answer they are read again, so a write whose answer was lost
// is found and reported once instead of being sent twice. What the server confirmed is copied into the
// local price cache. Page thread only.
import { ApiError } from "../api/errors";
import { PricingApi, readTier } from "./pricingApi";
import { PricingLocalCache } from "./pricingLocalCache";
import { PRICE_TIER_LIMITS, PriceTierAgree, type PriceTier, type TierSend } from "./priceTierRules";
import { PricingFormat } from "./pricingFormat";

export type PricingFailureKind = "rejected" | "gone" | "offline" | "unconfirmed" | "failed" | "changed";

/** A tier write that did not happen, or may not have; `serverTier` is the server's copy where one was read. */
export class PricingCheckError extends Error {
  override readonly name = "PricingCheckError";
  constructor(
    message: string,
    readonly kind: PricingFailureKind,
    readonly serverTier: PriceTier | null = null,
  ) {
    super(message);
  }
}

export const PRICING_FAILURE_TITLES: Record<PricingFailureKind, string> = {
  offline: "You're offline",
  rejected: "Couldn't save",
  changed: "This price just changed",
  gone: "Price removed",
  failed: "Not saved",
  unconfirmed: "Not sure it saved",
};

const TEXT = {
  offline: "You're offline. Prices need a connection so every till agrees. Nothing was changed.",
  gone: "This price isn't there any more. It may have been removed on another device.",
  changed: "This price was changed on another device while you were on it. Check the new figures, then save again.",
  unconfirmed: "The connection dropped, so we can't tell if the price was saved. Pull down to refresh and check before trying again.",
  failed: "It didn't go through, so nothing changed. You can try again.",
  forbidden: "You don't have permission to change prices in this shop.",
  notFound: "Brenvik can't find this price any more. It may have been removed on another device.",
  baseRemove: "The single item price can't be removed. Change it instead.",
} as const;

const { moneyEpsilon, multiplierEpsilon } = PRICE_TIER_LIMITS;
const near = (a: number, b: number, eps: number) => Math.abs(a - b) < eps;

function isRefusal(e: unknown): boolean {
  if (!ApiError.is(e)) return false;
  const status = (e as ApiError).status;
  return status >= 400 && status <= 499;
}

/** A refusal of the server as the person reads it. */
function refusal(e: unknown): PricingCheckError {
  const { status, message } = e as ApiError;
  if (status === 401 || status === 403) return new PricingCheckError(TEXT.forbidden, "rejected");
  if (status === 404) return new PricingCheckError(TEXT.notFound, "gone");
  const said = String(message ?? "").replace(/^bad request:\s*/i, "").trim();
  return new PricingCheckError(said ? `Brenvik didn't accept this: ${said}.` : "Brenvik didn't accept this price.", "rejected");
}

export interface TierTarget {
  shopId: string;
  itemId: string;
  optionId: string | null;
}

async function readFirst(t: TierTarget): Promise<PriceTier[]> {
  try {
    return await PricingApi.tiers(t.shopId, t.itemId, t.optionId);
  } catch (e) {
    throw isRefusal(e) ? refusal(e) : new PricingCheckError(TEXT.offline, "offline");
  }
}

async function readAgain(t: TierTarget): Promise<PriceTier[]> {
  try {
    return await PricingApi.tiers(t.shopId, t.itemId, t.optionId);
  } catch {
    throw new PricingCheckError(TEXT.unconfirmed, "unconfirmed");
  }
}

const sameFigures = (a: PriceTier, b: PriceTier) =>
  near(a.sellingPrice, b.sellingPrice, moneyEpsilon) && near(a.costPrice, b.costPrice, moneyEpsilon) && near(a.multiplier, b.multiplier, multiplierEpsilon);

function refuseDuplicate(tiers: readonly PriceTier[], send: TierSend): void {
  const multiplier = send.multiplier;
  const dup = tiers.find(
    (t) =>
      !t.isBase &&
      (send.kind !== "update" || t.id !== send.id) &&
      ((send.kind === "create" && t.measurementId === send.measurementId) || (multiplier !== null && near(t.multiplier, multiplier, multiplierEpsilon))),
  );
  if (dup) {
    const name = dup.measurementName || "pack";
    throw new PricingCheckError(`There's already a ${name} price for ${PricingFormat.number(dup.multiplier)} items. Edit that one instead.`, "rejected");
  }
}

export interface SavedTier {
  tier: PriceTier;
  /** False when the server holds other figures than were sent. */
  agrees: boolean;
}

/**
 * Sends one tier change. `seen` is the tier as the person saw it when they opened it; when given, a
 * server copy with other figures refuses the save as "changed".
 */
async function save(t: TierTarget, send: TierSend, seen: PriceTier | null = null): Promise<SavedTier> {
  const before = await readFirst(t);
  if (send.kind === "update") {
    const current = before.find((x) => x.id === send.id);
    if (!current) throw new PricingCheckError(TEXT.gone, "gone");
    if (seen && !sameFigures(current, seen)) throw new PricingCheckError(TEXT.changed, "changed", current);
  }
  refuseDuplicate(before, send);

  let saved: PriceTier | null;
  try {
    const answer =
      send.kind === "create"
        ? await PricingApi.create(t.shopId, t.itemId, {
            option_id: t.optionId,
            measurement_id: send.measurementId,
            multiplier: send.multiplier,
            cost_price: send.cost,
            selling_price: send.price,
          })
        : await PricingApi.update(t.shopId, t.itemId, send.id, {
            selling_price: send.price,
            cost_price: send.cost,
            ...(send.multiplier !== null ? { multiplier: send.multiplier } : {}),
          });
    saved = readTier(answer);
    if (!saved) {
      throw new PricingCheckError(send.kind === "create" ? "Error adding price: no response" : "Error saving price: no response", "failed");
    }
  } catch (e) {
    if (e instanceof PricingCheckError) throw e;
    if (isRefusal(e)) throw refusal(e);
    // No answer: the write may or may not have happened. The server's tiers tell.
    const after = await readAgain(t);
    saved =
      send.kind === "create"
        ? (after.find((x) => !before.some((b) => b.id === x.id) && x.measurementId === send.measurementId && near(x.multiplier, send.multiplier, multiplierEpsilon)) ?? null)
        : (after.find((x) => x.id === send.id && PriceTierAgree.agrees(x, send)) ?? null);
    if (!saved) throw new PricingCheckError(TEXT.failed, "failed");
  }
  await PricingLocalCache.put(t.shopId, saved);
  return { tier: saved, agrees: PriceTierAgree.agrees(saved, send) };
}

async function remove(t: TierTarget, tier: PriceTier): Promise<void> {
  if (tier.isBase) throw new PricingCheckError(TEXT.baseRemove, "rejected");
  const before = await readFirst(t);
  if (before.some((x) => x.id === tier.id)) {
    try {
      await PricingApi.remove(t.shopId, t.itemId, tier.id);
    } catch (e) {
      if (!ApiError.hasStatus(e, 404)) {
        if (isRefusal(e)) throw refusal(e);
        const after = await readAgain(t);
        if (after.some((x) => x.id === tier.id)) throw new PricingCheckError(TEXT.failed, "failed");
      }
    }
  }
  await PricingLocalCache.remove(tier.id);
}

export const PricingCheckedFlows = { save, remove };
