// The price tiers of the product (or variant) the product page has open, and what saving or removing
// one came to. Page thread only. The desktop reads tiers and units from the shop database, the
// browser from the server; writes always go through the checked flows.
import { create } from "zustand";
import { PlainError, failedBecause } from "../api/errors";
import { registerStoreReset } from "../state/resets";
import { PricingApi, type Measurement } from "./pricingApi";
import { PricingCheckError, PricingCheckedFlows, PRICING_FAILURE_TITLES, type PricingFailureKind, type TierTarget } from "./pricingCheckedFlows";
import { PricingLocalCache } from "./pricingLocalCache";
import { PriceTierAgree, PriceTierCheck, type PriceTier, type PriceTierValues, type TierCheck } from "./priceTierRules";

export interface PriceTiersState {
  target: TierTarget | null;
  canSeeCosts: boolean;
  tiers: PriceTier[];
  measurements: Measurement[];
  loading: boolean;
  loadError: string | null;
  busy: boolean;
}

const EMPTY: PriceTiersState = { target: null, canSeeCosts: false, tiers: [], measurements: [], loading: false, loadError: null, busy: false };

export const usePriceTiersStore = create<PriceTiersState>(() => EMPTY);
registerStoreReset(() => usePriceTiersStore.setState(EMPTY));

export type TierOutcome =
  /** `title` is null when nothing changed, so nothing was sent. */
  | { ok: true; title: string | null; note: string | null }
  /** "busy": another write is on its way and this one was not started; nothing to show. */
  | { ok: false; title: string; message: string; kind: PricingFailureKind | "invalid" | "busy"; check?: TierCheck; serverTier?: PriceTier | null };

const SIGNED_OUT = "You're signed out of this shop.";

const unitName = (tier: Pick<PriceTier, "isBase" | "measurementName">) => (tier.isBase ? "Single item" : tier.measurementName || "Pack");

function browserRead<T>(what: string, read: () => Promise<T>): Promise<T> {
  return read().catch((e: unknown) => {
    throw failedBecause(what, "DB_ERROR", e);
  });
}

async function readTiers(t: TierTarget): Promise<{ tiers: PriceTier[]; measurements: Measurement[] }> {
  if (PricingLocalCache.available()) {
    const [tiers, measurements] = await Promise.all([PricingLocalCache.tiers(t.shopId, t.itemId, t.optionId), PricingLocalCache.measurements(t.shopId)]);
    return { tiers, measurements };
  }
  const [tiers, measurements] = await Promise.all([
    browserRead("Error loading prices", () => PricingApi.tiers(t.shopId, t.itemId, t.optionId)),
    browserRead("Error loading units", () => PricingApi.measurements(t.shopId)),
  ]);
  return { tiers, measurements };
}

let loads = 0;

async function reload(): Promise<void> {
  const { target } = usePriceTiersStore.getState();
  if (!target) return;
  const mine = ++loads;
  usePriceTiersStore.setState({ loading: true, loadError: null });
  try {
    const read = await readTiers(target);
    if (mine === loads) usePriceTiersStore.setState({ ...read, loading: false });
  } catch (e) {
    if (mine === loads) usePriceTiersStore.setState({ loading: false, loadError: PlainError.own(e) });
  }
}

function check(values: PriceTierValues, editing: PriceTier | null): TierCheck {
  const s = usePriceTiersStore.getState();
  return PriceTierCheck.run(values, {
    tiers: s.tiers,
    editing,
    base: s.tiers.find((t) => t.isBase) ?? null,
    offeredMeasurementIds: s.measurements.map((m) => m.id),
    canSeeCosts: s.canSeeCosts,
  });
}

function failure(e: unknown): TierOutcome {
  if (e instanceof PricingCheckError) {
    return { ok: false, title: PRICING_FAILURE_TITLES[e.kind], message: e.message, kind: e.kind, serverTier: e.serverTier };
  }
  return { ok: false, title: PRICING_FAILURE_TITLES.failed, message: PlainError.own(e), kind: "failed" };
}

const listed = (parts: string[]) => (parts.length < 2 ? parts.join("") : `${parts.slice(0, -1).join(", ")} and ${parts.at(-1)}`);

/** One write at a time: a second tap while one is on its way is ignored. */
async function guarded(fn: (t: TierTarget) => Promise<TierOutcome>): Promise<TierOutcome> {
  const { target, busy } = usePriceTiersStore.getState();
  if (!target) return { ok: false, title: PRICING_FAILURE_TITLES.rejected, message: SIGNED_OUT, kind: "rejected" };
  if (busy) return { ok: false, title: "", message: "", kind: "busy" };
  usePriceTiersStore.setState({ busy: true });
  try {
    return await fn(target);
  } catch (e) {
    return failure(e);
  } finally {
    usePriceTiersStore.setState({ busy: false });
    await reload();
  }
}

export const PriceTiersActions = {
  async open(target: TierTarget | null, opts: { canSeeCosts: boolean }): Promise<void> {
    if (!target || !target.shopId || !target.itemId) {
      loads++;
      usePriceTiersStore.setState({ ...EMPTY, loadError: SIGNED_OUT });
      return;
    }
    usePriceTiersStore.setState({ ...EMPTY, target, canSeeCosts: opts.canSeeCosts });
    await reload();
  },
  reload,
  check,
  /** `editing` is the tier as the person opened it; null for a new pack price. */
  save(values: PriceTierValues, editing: PriceTier | null): Promise<TierOutcome> {
    return guarded(async (target) => {
      const result = check(values, editing);
      if (!result.send) {
        const invalid = Object.keys(result.errors).length > 0;
        return invalid
          ? { ok: false, title: PRICING_FAILURE_TITLES.rejected, message: Object.values(result.errors)[0]!, kind: "invalid", check: result }
          : { ok: true, title: null, note: null };
      }
      const { tier, agrees } = await PricingCheckedFlows.save(target, result.send, editing);
      if (!agrees) {
        const held = listed(PriceTierAgree.differences(tier, result.send));
        return { ok: true, title: "Saved, but please check", note: `Brenvik holds ${held}, not what you typed. Open the price to check it.` };
      }
      return { ok: true, title: `${unitName(tier)} price ${result.send.kind === "create" ? "added" : "saved"}`, note: null };
    });
  },
  remove(tier: PriceTier): Promise<TierOutcome> {
    return guarded(async (target) => {
      await PricingCheckedFlows.remove(target, tier);
      return { ok: true, title: `${unitName(tier)} price removed`, note: null };
    });
  },
};
