// Which running campaign discount and which buy-and-get-free deal an item carries. Pure: the
// product list reads the candidate rows, this picks among them. Which of the two a line then uses is
// a matter of price (the line pricing's deal rule).

/** One campaign item of a running campaign, with the campaign's own fields. */
export interface OfferRow {
  itemId: string;
  campaignId: string;
  /** The campaign's type: "percentage", a fixed amount, or "multibuy". */
  campaignType: string | null;
  campaignValue: number | null;
  /** The campaign item's own type and value, which override the campaign's. */
  itemType: string | null;
  itemValue: number | null;
  endsAt: string | null;
  buyQty: number | null;
  freeQty: number | null;
}

export interface ItemOffer {
  discountType: string | null;
  discountValue: number | null;
  discountEndsAt: string | null;
  dealBuyQty: number | null;
  dealFreeQty: number | null;
}


function discountOn(basePrice: number, type: string, value: number): number {
  return type === "percentage" ? (basePrice * value) / 100 : Math.min(value, basePrice);
}

const byCampaign = (a: OfferRow, b: OfferRow) => (a.campaignId < b.campaignId ? -1 : a.campaignId > b.campaignId ? 1 : 0);

export interface BestRows {
  discount: { row: OfferRow; type: string; value: number } | null;
  deal: OfferRow | null;
}

/** The rows that win: the largest discount on the base price, the largest free share; ties go to the lower campaign id. */
function bestRows(rows: readonly OfferRow[], basePrice: number): BestRows {
  const sorted = [...rows].sort(byCampaign);
  let discount: { row: OfferRow; type: string; value: number; off: number } | null = null;
  let deal: { row: OfferRow; share: number } | null = null;
  for (const row of sorted) {
    if (row.campaignType === "multibuy") {
      const buy = row.buyQty ?? 0;
      const free = row.freeQty ?? 0;
      if (buy < 1 || free < 1) continue;
      const share = free / (buy + free);
      if (!deal || share > deal.share) deal = { row, share };
      continue;
    }
    const type = row.itemType ?? row.campaignType;
    const value = row.itemValue ?? row.campaignValue;
    if (!type || type === "multibuy" || value == null || !Number.isFinite(value)) continue;
    const off = discountOn(basePrice, type, value);
    if (!discount || off > discount.off) discount = { row, type, value, off };
  }
  return { discount: discount && { row: discount.row, type: discount.type, value: discount.value }, deal: deal?.row ?? null };
}

function choose(rows: readonly OfferRow[], basePrice: number): ItemOffer {
  const { discount, deal } = bestRows(rows, basePrice);
  return {
    discountType: discount?.type ?? null,
    discountValue: discount?.value ?? null,
    discountEndsAt: discount?.row.endsAt ?? null,
    dealBuyQty: deal?.buyQty ?? null,
    dealFreeQty: deal?.freeQty ?? null,
  };
}

export const SelectorCampaigns = { choose, bestRows };
