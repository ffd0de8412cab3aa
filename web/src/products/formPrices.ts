// The price and cost a product, or each of its variants, is saved with. Pure. The cost-guess ratio is
// the shop's (the pricing settings own it); 0.65 when unset.
import { COST_DECIMALS, COST_GUESS_RATIO, FormNumbers, MONEY_DECIMALS, roundTo } from "./formNumbers";
import { orderedVariants, type FormMode, type ProductFormValues } from "./formTypes";

export interface ResolvedPrice {
  price: number;
  cost: number;
  /** The cost was not typed (or not above 0) and was guessed from the price. */
  costGuessed: boolean;
}

const average = (values: number[]): number | null => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : null);

function product(v: ProductFormValues, ratio: number): ResolvedPrice {
  const price = FormNumbers.money(v.sellingPrice) ?? 0;
  const typed = FormNumbers.cost(v.cost);
  return { price, cost: roundTo(FormNumbers.resolveCost(typed, price, ratio), COST_DECIMALS), costGuessed: !(typed !== null && typed > 0) };
}

/** Each variant's price and cost, by variant id, in group order. */
function variants(v: ProductFormValues, mode: FormMode, ratio: number = COST_GUESS_RATIO): Map<string, ResolvedPrice> {
  const out = new Map<string, ResolvedPrice>();
  const productPrice = FormNumbers.money(v.sellingPrice) ?? 0;
  const productCost = FormNumbers.cost(v.cost);
  for (const group of v.variantGroups) {
    const members = group.optionIds.map((id) => v.variants[id]).filter((x) => x !== undefined);
    const groupPrice = average(members.map((m) => FormNumbers.money(m.price)).filter((p): p is number => p !== null)) ?? 0;
    const groupCost = average(members.map((m) => FormNumbers.cost(m.cost)).filter((c): c is number => c !== null && c > 0));
    for (const m of members) {
      const own = FormNumbers.money(m.price);
      const blankPrice = FormNumbers.isBlank(m.price);
      const price = own ?? (mode === "edit" ? groupPrice : productPrice);
      const ownCost = FormNumbers.cost(m.cost);
      let cost: number;
      let costGuessed = false;
      if (ownCost !== null && ownCost > 0) cost = ownCost;
      else if (blankPrice && mode === "create" && productCost !== null && productCost > 0) cost = productCost;
      else if (blankPrice && mode === "edit" && groupCost !== null) cost = groupCost;
      else {
        cost = FormNumbers.resolveCost(null, price, ratio);
        costGuessed = true;
      }
      out.set(m.id, { price: roundTo(price, MONEY_DECIMALS), cost: roundTo(cost, COST_DECIMALS), costGuessed });
    }
  }
  return out;
}

export const FormPrices = {
  product: (v: ProductFormValues, ratio: number = COST_GUESS_RATIO): ResolvedPrice => product(v, ratio),
  variants,
  /** Whether the saved product has variants: the switch is on and some group has options. */
  hasVariants: (v: Pick<ProductFormValues, "hasVariants" | "variantGroups" | "variants">): boolean =>
    v.hasVariants && orderedVariants(v).length > 0,
};
