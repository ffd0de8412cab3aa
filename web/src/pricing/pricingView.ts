// The texts around a cost field: the cost guessed for a blank cost with its other shares, and the
// unit-cost calculator (what was paid for how many). Pure.
import { PriceMath } from "./priceMath";
import { DEFAULT_COST_GUESS_PERCENT } from "./pricingSettings";
import { PricingFormat } from "./pricingFormat";

export const COST_GUESS_SHARES: readonly number[] = [50, 60, 65, 70, 75, 80];

export interface CostGuess {
  /** True when the cost was blank or 0 and is filled from the price. */
  auto: boolean;
  /** The cost to save: the typed one, else the guess; null without a price to guess from. */
  cost: number | null;
  label: string;
  shares: Array<{ share: number; cost: number | null; label: string }>;
}

function costGuess(price: number | null, cost: number | null, percent: number): CostGuess {
  const ratio = PriceMath.ratioOf(percent, DEFAULT_COST_GUESS_PERCENT);
  const shown = Math.round(ratio * 100);
  const hasPrice = price !== null && Number.isFinite(price) && price > 0;
  const guess = (r: number) => (hasPrice ? PriceMath.guessCost(price, r) : null);
  const auto = cost === null || !Number.isFinite(cost) || cost === 0;
  const guessed = guess(ratio);
  const label = `Auto · ${shown}% of price` + (guessed === null ? "" : ` · ${PricingFormat.money(guessed)}`);
  return {
    auto,
    cost: auto ? guessed : cost,
    label,
    shares: COST_GUESS_SHARES.map((share) => {
      const c = guess(share / 100);
      return { share, cost: c, label: c === null ? `${share}%` : `${share}% · ${PricingFormat.money(c)}` };
    }),
  };
}

export interface UnitCostCalc {
  unitCost: number | null;
  text: string;
  fillLabel: string;
}

function calculator(total: number | null, quantity: number | null): UnitCostCalc {
  const whole = quantity !== null && Number.isInteger(quantity) && quantity > 0;
  const unit = whole && total !== null ? PriceMath.unitCost(total, quantity) : null;
  if (unit === null || total === null || quantity === null) {
    return { unitCost: null, text: "Enter what you paid and how many", fillLabel: "Use cost" };
  }
  const each = PricingFormat.money(unit);
  return {
    unitCost: unit,
    text: `${PricingFormat.money(total)} for ${PricingFormat.number(quantity)} ${quantity === 1 ? "unit" : "units"} · ${each} each`,
    fillLabel: `Use ${each}`,
  };
}

export const PricingView = { costGuess, calculator };
