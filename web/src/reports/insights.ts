// "What to do": the few things a shop report says its owner should act on, worst first. Pure: the
// report, the unsold stock figure and a money formatter in, sentences out.

import { LagosDays } from "../periods/lagosDays";
import { hourText, percentChange, shareText, weekdayName } from "./periods";
import type { ShopReport } from "./reportTypes";
import { UNSOLD_DAYS, type UnsoldStock } from "./productsReport";
import { counted } from "../ui/counted";

export const ANALYTICS_MAX_INSIGHTS = 4;
const NOTABLE_CHANGE = 10;
const NOTABLE_SHARE = 0.05;

export type InsightTone = "bad" | "warn" | "good";
export type InsightId = "loss" | "up" | "down" | "cost" | "unsold" | "losses" | "discounts" | "owed" | "busiest";

export interface Insight {
  id: InsightId;
  tone: InsightTone;
  title: string;
  body: string;
  /** Where its link leads: a section of the dashboard or a tab of the reports screen. */
  link?: { label: string; section?: string; tab?: "products" | "people" };
}

export interface InsightInput {
  report: ShopReport;
  unsold: UnsoldStock | null;
  /** How the comparison period is named ("3 Mar by 14:30"). */
  comparisonLabel: string;
  money: (amount: number) => string;
  /** Whether the reader may see costs and the profit over them (`seesCosts`): the loss, the sales
   * without a cost price and the stock's value at cost are said only to who may. */
  costs: boolean;
}

const TONE_ORDER: Record<InsightTone, number> = { bad: 0, warn: 1, good: 2 };

export const AnalyticsInsights = {
  build({ report, unsold, comparisonLabel, money, costs }: InsightInput): Insight[] {
    const now = report.current.totals;
    const before = report.previous.totals;
    const whole = report.period.channel === "all";
    const out: Insight[] = [];

    if (costs && whole && now.net_profit < 0 && (now.sales > 0 || now.expenses > 0 || now.losses > 0)) {
      out.push({
        id: "loss", tone: "bad", title: `You lost ${money(-now.net_profit)}`,
        body: `Expenses (${money(now.expenses)}) and stock written off (${money(now.losses)}) came to more than the ${money(now.gross_profit)} gross profit. Cut what you can.`,
        link: { label: "See where it went", section: "expenses" },
      });
    }

    const revenueChange = percentChange(now.revenue, before.revenue);
    if (revenueChange !== null && revenueChange >= NOTABLE_CHANGE) {
      out.push({
        id: "up", tone: "good", title: `Revenue up ${Math.round(revenueChange)}% vs ${comparisonLabel}`,
        body: `${money(now.revenue)} against ${money(before.revenue)}. Keep your best sellers in stock.`,
        link: { label: "Restock plan", section: "restockPlan" },
      });
    } else if (revenueChange !== null && revenueChange <= -NOTABLE_CHANGE) {
      const salesChange = percentChange(now.sales, before.sales) ?? 0;
      const averageChange = percentChange(now.average_sale, before.average_sale) ?? 0;
      const body = salesChange < averageChange
        ? `${counted(now.sales, "sale", "sales")} against ${before.sales}. See which products sold less.`
        : `Customers spent less per sale (${money(now.average_sale)} against ${money(before.average_sale)}). See which products sold less.`;
      out.push({ id: "down", tone: "warn", title: `Revenue down ${Math.round(-revenueChange)}% vs ${comparisonLabel}`, body, link: { label: "See products", tab: "products" } });
    }

    if (costs && report.no_cost.products > 0) {
      out.push({
        id: "cost", tone: "warn", title: `${report.no_cost.products} sold with no cost price`,
        body: `Profit on ${money(report.no_cost.revenue)} of sales is unknown, so margins read higher than they are. Add their cost prices.`,
      });
    }

    if (costs && unsold && unsold.count > 0) {
      out.push({
        id: "unsold", tone: "warn", title: `${money(unsold.value)} of stock not selling`,
        body: `${counted(unsold.count, "product hasn't", "products haven't")} sold in ${UNSOLD_DAYS} days. Discount them and buy less.`,
        link: { label: "See dead stock", section: "productPerformance" },
      });
    }

    if (whole && now.revenue > 0 && now.losses / now.revenue >= NOTABLE_SHARE) {
      out.push({
        id: "losses", tone: "warn", title: `${shareText(now.losses / now.revenue)} of sales written off`,
        body: `${money(now.losses)} of stock was lost or damaged. Check how it's stored and counted.`,
      });
    }

    const listed = now.revenue + now.discount;
    if (listed > 0 && now.discount / listed >= NOTABLE_SHARE) {
      out.push({ id: "discounts", tone: "warn", title: `Discounts cost ${money(now.discount)}`, body: `${shareText(now.discount / listed)} of prices given away. See who gives them.` });
    }

    if (now.owed > 0) {
      out.push({ id: "owed", tone: "warn", title: `Customers owe ${money(now.owed)}`, body: "On sales made in this period. Follow up before it grows." });
    }

    const peak = report.busiest.peak_hour;
    if (peak !== null) {
      const week = LagosDays.span(report.period.start, report.period.end) >= 7 && report.busiest.peak_weekday !== null;
      out.push({
        id: "busiest", tone: "good",
        title: `Busiest around ${hourText(peak)}${week ? ` on ${weekdayName(report.busiest.peak_weekday!)}s` : ""}`,
        body: "Have more hands at the till then, and the shelves full before it.",
      });
    }

    // A stable sort: within a tone the order above stands.
    return out.sort((a, b) => TONE_ORDER[a.tone] - TONE_ORDER[b.tone]).slice(0, ANALYTICS_MAX_INSIGHTS);
  },
};
