// Running campaigns as the customer display words them, and how banners, campaigns and their items
// are mixed into slides and tiles. Pure; dates are read in local time.
import {
  MAX_PROMO_TILES,
  type DisplayCampaign,
  type PromoTile,
  type ScreenPromo,
  type ScreenSlide,
  type ShopBanner,
} from "./customerDisplayTypes";

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

const dayStart = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

/** "Ends today", "Ends tomorrow", else "Ends 5 Mar"; empty for an end that is not a date. */
export function endsText(endsAt: string | null, now: Date): string {
  if (!endsAt) return "";
  const end = new Date(endsAt);
  if (Number.isNaN(end.getTime())) return "";
  const today = dayStart(now);
  const endDay = dayStart(end);
  if (endDay === today) return "Ends today";
  const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime();
  if (endDay === tomorrow) return "Ends tomorrow";
  return `Ends ${end.getDate()} ${MONTHS[end.getMonth()]}`;
}

/** A deal's own words: its value is no amount, so "₦0 off" would misstate it. */
function offerOf(c: DisplayCampaign, money: (n: number) => string): string {
  if (c.discountType === "percentage") return `${Math.round(c.discountValue)}% off`;
  if (c.discountType === "multibuy" && (c.buyQty ?? 0) > 0 && (c.freeQty ?? 0) > 0) return `Buy ${c.buyQty}, get ${c.freeQty} free`;
  return `${money(c.discountValue)} off`;
}

export function promoOf(c: DisplayCampaign, now: Date, money: (n: number) => string): ScreenPromo {
  const from = (has: boolean) => (has ? "From " : "");
  return {
    id: c.id,
    name: c.name,
    description: c.description,
    offer: offerOf(c, money),
    ends: endsText(c.endsAt, now),
    bannerKey: c.bannerKey,
    items: c.items.map((i) => ({
      id: i.id,
      name: i.name,
      imgPath: i.imgPath,
      was: from(i.hasOptions) + money(i.basePrice),
      now: from(i.hasOptions) + money(i.salePrice),
    })),
  };
}

/** a1, b1, a2, b2, …; the longer list goes on alone once the shorter runs out. */
function interleave<A, B>(a: readonly A[], b: readonly B[]): (A | B)[] {
  const out: (A | B)[] = [];
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    if (i < a.length) out.push(a[i]!);
    if (i < b.length) out.push(b[i]!);
  }
  return out;
}

export function slidesOf(banners: readonly ShopBanner[], promos: readonly ScreenPromo[]): ScreenSlide[] {
  const bannerSlides: ScreenSlide[] = banners.map((b) => ({ kind: "banner", id: b.id, imageKey: b.key, label: b.label }));
  const promoSlides: ScreenSlide[] = promos.map((p) => ({ kind: "promo", ...p }));
  return interleave(bannerSlides, promoSlides);
}

/** The first item of every campaign, then the second of every campaign, …, at most MAX_PROMO_TILES. */
export function promoTilesOf(promos: readonly ScreenPromo[]): PromoTile[] {
  const out: PromoTile[] = [];
  const rounds = Math.max(0, ...promos.map((p) => p.items.length));
  for (let i = 0; i < rounds && out.length < MAX_PROMO_TILES; i += 1) {
    for (const p of promos) {
      const item = p.items[i];
      if (!item) continue;
      out.push({ id: `${p.id}:${item.id}`, offer: p.offer, promoName: p.name, item });
      if (out.length === MAX_PROMO_TILES) break;
    }
  }
  return out;
}
