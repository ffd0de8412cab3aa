// The day summary as a document for the PDF path, in the receipts' style and under their rules (every
// text escaped, pictures only from safe sources, no script). Pure.
import { escapeHtml, htmlDocument, logoOrInitial, money } from "../selling/receiptHtml";
import { formatDay, receiptDateTime } from "../selling/receiptDates";
import type { DaySummary } from "./daySummaryRepo";

export interface DaySummaryHtmlInput {
  data: DaySummary;
  /** The day summed up (milliseconds). */
  day: number;
  /** The currency as the document writes it (its symbol). */
  currency: string;
  logo_data_uri: string | null;
  printedAt?: Date;
}

const DAY_STYLES = `
.hero .who { margin-top: 4px; }
.row.strong span { font-weight: 700; }
`;

function row(label: string, value: string, cls = ""): string {
  return `<div class="row${cls ? " " + cls : ""}"><span>${label}</span><span class="amount">${value}</span></div>`;
}

export function buildDaySummaryHtml(input: DaySummaryHtmlInput): string {
  const { data, currency } = input;
  const who = [data.staff_name, formatDay(new Date(input.day))].filter((t) => t.trim() !== "").map(escapeHtml).join(" · ");
  let methods = "";
  for (const m of data.methods) methods += row(escapeHtml(m.method_name), money(currency, m.amount));
  if (data.methods.length === 0) methods += row("No payments taken", money(currency, 0));
  methods += row("Total taken", money(currency, data.collected_total), "strong");
  const n = data.sales_count;
  const sales =
    row(`${n} ${n === 1 ? "sale" : "sales"}`, money(currency, data.sales_total)) +
    row("Sold on credit", money(currency, data.credit_total)) +
    row("Old debts collected", money(currency, data.debt_collected)) +
    row("Refunds paid out", money(currency, data.refunds_total));
  const printed = receiptDateTime((input.printedAt ?? new Date()).toISOString());
  const body =
    `<div class="top">${logoOrInitial(data.shop_name, input.logo_data_uri)}` +
    `<div class="shop">${escapeHtml(data.shop_name)}</div><div class="doc">Day summary</div></div>` +
    `<div class="hero"><div class="label">Money taken</div><div class="total amount">${money(currency, data.collected_total)}</div>` +
    `<div class="who muted">${who}</div></div>` +
    `<div class="card sums">${methods}</div>` +
    `<div class="card sums">${sales}</div>` +
    `<div class="footer"><div class="contact"><div>Printed ${escapeHtml(printed)}</div><div>Powered by Brenvik</div></div></div>`;
  return htmlDocument("Day summary – " + data.staff_name, body, DAY_STYLES);
}
