// The shop report of a period as one printable A4 HTML document: what the money tab shows, in the
// same words and order, without the charts. html_to_pdf turns it into a PDF on the desktop; a
// browser opens it in a tab to print. Pure. Every text goes in escaped, and the document carries no
// script and no remote picture (a logo that is not a data address shows the shop's initials).
import { escapeHtml as esc } from "../selling/receiptHtml";
import { generatedLine, shopInitials } from "../staff/staffReportHtml";
import type { Insight } from "./insights";
import { AnalyticsMoneyRows, MoneyRowTexts, weekColumns, type MoneyRow } from "./moneyRows";
import { channelLabel, marginOf, marginText, percentChange } from "./periods";
import type { CategoryRow, ShopReport } from "./reportTypes";

export const SHOP_REPORT_TITLE = "Shop Report";

export interface ShopReportPdfInput {
  shopName: string;
  exportedBy: string | null;
  at: Date;
  /** The period as the screen names it ("1–14 Dec"). */
  periodLabel: string;
  /** What it is compared with ("vs 1–14 Nov by 09:30"). */
  comparison: string;
  report: ShopReport;
  insights: Insight[];
  /** The screen's money formatter, so that the document reads as the screen does. */
  money: (n: number) => string;
  /** The shop logo as a data address; anything else shows the initials. */
  logo?: string | null;
  /** Whether the reader may see costs and the profit over them, as on the screen (`seesCosts`). */
  costs: boolean;
}

const STYLES = `
@page { size: A4; margin: 12mm; }
body { font-family: sans-serif; color: #111; font-size: 11px; margin: 0; }
.head { display: flex; align-items: center; gap: 12px; border-bottom: 2px solid #111; padding-bottom: 8px; }
.logo { width: 40px; height: 40px; border-radius: 8px; background: #111; color: #fff; display: flex; align-items: center; justify-content: center; font-weight: 700; object-fit: cover; }
.head h1 { margin: 0; font-size: 18px; }
.muted { color: #555; }
.cards { display: grid; grid-template-columns: repeat(3, 1fr); gap: 8px; margin: 10px 0; }
.cards div { border: 1px solid #ccc; border-radius: 6px; padding: 6px 10px; }
.cards strong { display: block; font-size: 14px; }
.cards small { display: block; color: #555; }
.grid { display: grid; grid-template-columns: 1fr 1fr; gap: 10px 16px; align-items: start; }
section { break-inside: avoid; }
h2 { font-size: 13px; margin: 8px 0 4px; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; padding: 3px 4px; border-bottom: 1px solid #ddd; vertical-align: top; }
td small { display: block; color: #555; }
.num { text-align: right; white-space: nowrap; }
tr.total td { font-weight: 700; border-top: 2px solid #111; border-bottom: 0; }
ul { margin: 0; padding: 0; list-style: none; }
li { padding: 4px 8px; margin-bottom: 6px; border-left: 3px solid #999; }
li[data-tone="bad"] { border-left-color: #c62828; }
li[data-tone="warn"] { border-left-color: #b7791f; }
li[data-tone="good"] { border-left-color: #2e7d32; }
li p { margin: 2px 0 0; }
`;

const signed = (n: number, text: string) => `${n > 0 ? "+" : ""}${text}`;

function card(label: string, value: string, delta: number | null = null, comparison = ""): string {
  const change = delta === null ? "" : `<small>${esc(`${delta >= 0 ? "+" : ""}${Math.round(delta)}% ${comparison}`.trim())}</small>`;
  return `<div>${esc(label)}<strong>${esc(value)}</strong>${change}</div>`;
}

function rowsTable(rows: MoneyRow[], money: (n: number) => string, total?: MoneyRow): string {
  const body = rows.map((r) => `<tr><td>${esc(r.label)}</td><td class="num">${esc(money(r.value))}</td></tr>`).join("");
  const foot = total ? `<tr class="total"><td>${esc(total.label)}</td><td class="num">${esc(money(total.value))}</td></tr>` : "";
  return `<table><tbody>${body}${foot}</tbody></table>`;
}

function section(title: string, content: string): string {
  return `<section><h2>${esc(title)}</h2>${content}</section>`;
}

const empty = (text: string) => `<p class="muted">${esc(text)}</p>`;

function categories(title: string, rows: CategoryRow[], none: string, money: (n: number) => string): string {
  if (rows.length === 0) return section(title, empty(none));
  const body = rows
    .map((r) => `<tr><td>${esc(r.name)}<small>${esc(MoneyRowTexts.entries(r))}</small></td><td class="num">${esc(money(r.total))}</td></tr>`)
    .join("");
  return section(title, `<table><tbody>${body}</tbody></table>`);
}

export function buildShopReportHtml(p: ShopReportPdfInput): string {
  const { report, money } = p;
  const t = report.current.totals;
  const m = report.current.money;
  const before = report.previous.money;
  const whole = report.period.channel === "all";
  const rows = AnalyticsMoneyRows.build(t, m, p.costs);

  const cards = [
    card("Money in", money(m.money_in), percentChange(m.money_in, before.money_in), p.comparison),
    card("Money out", money(m.money_out), percentChange(m.money_out, before.money_out), p.comparison),
    card("Net cash", signed(m.net, money(m.net))),
    ...(whole ? rows.headline : rows.channelHeadline).map((r) => card(r.label, money(r.value))),
  ].join("");

  const profit = !p.costs ? "" : section(
    "From revenue to profit",
    rowsTable(whole ? rows.profit : rows.grossProfit, money, whole ? { label: "Net profit", value: t.net_profit } : { label: "Gross profit", value: t.gross_profit }) +
      `<p class="muted">Margin: ${esc(marginText(marginOf(t.gross_profit, t.revenue, t.tax)))}</p>`,
  );
  const cash = section("Cash in and out", rowsTable([...rows.moneyIn, ...rows.moneyOut], money, { label: "Net cash", value: m.net }));
  const owed = section("Owed and bought", rows.owed.length === 0 ? empty("Nothing owed or bought") : rowsTable(rows.owed, money));
  const paid = section(
    "How customers paid",
    report.payments.length === 0
      ? empty("No payments in this period")
      : `<table><tbody>${report.payments
          .map((r) => `<tr><td>${esc(r.label)}<small>${esc(MoneyRowTexts.payment(r, money))}</small></td><td class="num">${esc(money(r.net))}</td></tr>`)
          .join("")}</tbody></table>`,
  );
  const columns = weekColumns(whole, p.costs);
  const weeks = section(
    "Week by week",
    `<table><thead><tr><th>Week</th>${columns.map((c) => `<th class="num">${esc(c.label)}</th>`).join("")}</tr></thead><tbody>` +
      report.weekly
        .map(
          (w) =>
            `<tr><td>${esc(w.start === w.end ? w.start : `${w.start} – ${w.end}`)}</td>` +
            columns.map((c) => `<td class="num">${esc(money(c.value(w)))}</td>`).join("") +
            `</tr>`,
        )
        .join("") +
      `</tbody></table>`,
  );
  const todo = section(
    "What to do",
    p.insights.length === 0
      ? empty("Nothing needs you this period")
      : `<ul>${p.insights.map((i) => `<li data-tone="${esc(i.tone)}"><strong>${esc(i.title)}</strong><p>${esc(i.body)}</p></li>`).join("")}</ul>`,
  );

  const note = whole
    ? ""
    : `<p class="muted">${esc(`Payments and profit show ${channelLabel(report.period.channel).toLowerCase()} sales only. Cash in and out, expenses and write-offs are for the whole shop.`)}</p>`;
  const logo = p.logo?.startsWith("data:image/") ? `<img class="logo" src="${esc(p.logo)}" alt="">` : `<div class="logo">${esc(shopInitials(p.shopName))}</div>`;
  return (
    `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${SHOP_REPORT_TITLE}</title><style>${STYLES}</style></head><body>` +
    `<div class="head">${logo}<div><h1>${esc(p.shopName)}</h1><div class="muted">Brenvik POS</div></div>` +
    `<div style="margin-left:auto;text-align:right"><h1>${SHOP_REPORT_TITLE}</h1><div>${esc(`${p.periodLabel} ${p.comparison}`)}</div>` +
    `<div class="muted">${esc(generatedLine(p.at))}</div><div class="muted">Exported by ${esc(p.exportedBy?.trim() || "Staff")}</div></div></div>` +
    note +
    `<div class="cards">${cards}</div>` +
    todo +
    `<div class="grid">${profit}${cash}${owed}${paid}` +
    categories("Expenses", report.expenses_by_category, "No expenses in this period", money) +
    categories("Written off", report.losses_by_category, "Nothing written off in this period", money) +
    `</div>${weeks}</body></html>`
  );
}
