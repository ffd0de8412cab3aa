// The printable invoice: every unpaid sale of a customer, the account to pay into and the amount due,
// in the receipt's style and under the same rules (every text escaped, no script). Pure.
import { documentFooter, escapeHtml, htmlDocument, logoOrInitial, money, renderItemRows } from "./receiptHtml";
import { formatDay, localCalendarDay, receiptDateTime, receiptDay } from "./receiptDates";
import { toInvoiceView, type InvoiceAccount, type InvoiceData, type InvoiceViewSale } from "./invoiceView";

export const InvoiceDates = {
  /** A stored time's day: "12 Dec 2026". */
  day: (text: string | null | undefined, now?: Date) => receiptDay(text, now),
  /** "12 Dec 2026, 14:05". */
  dateTime: (text: string | null | undefined, now?: Date) => receiptDateTime(text, now),
  /** A due day "YYYY-MM-DD" as its local calendar day; the text itself when it is not one. */
  dueDay: (day: string | null | undefined) => {
    const d = localCalendarDay(day);
    return d ? formatDay(d) : (day ?? "");
  },
};

export interface InvoiceHtmlInput {
  data: InvoiceData;
  account: InvoiceAccount | null;
  /** The currency as the document writes it (its symbol). */
  currency: string;
  showItems: boolean;
  logo_data_uri: string | null;
  now?: Date;
}

export const INVOICE_STYLES = `
.sale { break-inside: avoid; page-break-inside: avoid; margin-bottom: 20px; }
.sale-head { display: flex; justify-content: space-between; margin-bottom: 8px; font-weight: 600; }
.payto .acct { font-size: 22px; font-weight: 700; letter-spacing: 0.04em; }
.totals { break-inside: avoid; page-break-inside: avoid; }
`;

function row(label: string, value: string, cls = ""): string {
  return `<div class="row${cls ? " " + cls : ""}"><span>${label}</span><span class="amount">${value}</span></div>`;
}

function saleSection(s: InvoiceViewSale, currency: string, showItems: boolean): string {
  const { sale } = s;
  let due = "";
  if (sale.due_on) {
    const day = escapeHtml(InvoiceDates.dueDay(sale.due_on));
    due = s.overdue ? `<span class="warn">Was due ${day}</span>` : `<span class="muted">Due ${day}</span>`;
  }
  let html =
    `<div class="sale"><div class="sale-head"><span>Receipt #${escapeHtml(sale.receipt_no)} · ` +
    `${escapeHtml(InvoiceDates.day(sale.date))}</span>${due}</div>`;
  if (showItems && s.lines.length > 0) html += `<div class="card">${renderItemRows(s.lines, currency)}</div>`;
  let sums = row("Total", money(currency, sale.total));
  for (const p of sale.payments) {
    const refund = p.amount < 0;
    const label = `${refund ? "Refund " : "Paid "}${escapeHtml(InvoiceDates.day(p.date))} · ${escapeHtml(p.method_name)}`;
    sums += row(label, (refund ? "− " : "") + money(currency, Math.abs(p.amount)));
  }
  sums += row("Balance", money(currency, sale.amount_due), "strong warn");
  return html + `<div class="card sums">${sums}</div></div>`;
}

export function buildInvoiceHtml(input: InvoiceHtmlInput): string {
  const { data, currency } = input;
  const view = toInvoiceView(data, input.now);
  const customerLine = [data.customer_name, data.customer_phone]
    .filter((t): t is string => !!t && t.trim() !== "")
    .map(escapeHtml)
    .join(" · ");
  let body =
    `<div class="top">${logoOrInitial(data.shop_name, input.logo_data_uri)}` +
    `<div class="shop">${escapeHtml(data.shop_name)}</div><div class="doc">Invoice</div></div>` +
    `<div class="hero"><div class="label">Amount due</div><div class="total amount">${money(currency, view.outstanding)}</div>` +
    `<div class="state muted">${customerLine} · As at ${escapeHtml(InvoiceDates.dateTime(view.asAt.toISOString()))}</div></div>`;
  for (const s of view.sales) body += saleSection(s, currency, input.showItems);
  if (input.account) {
    const under = [input.account.bank, input.account.name]
      .filter((t): t is string => !!t && t.trim() !== "")
      .map(escapeHtml)
      .join(" · ");
    body +=
      `<div class="card payto"><div class="muted">Pay to</div><div class="acct num">${escapeHtml(input.account.acct_no)}</div>` +
      `<div>${under}</div></div>`;
  }
  const count = view.sales.length;
  let totals = row(`${count} unpaid ${count === 1 ? "sale" : "sales"}`, money(currency, view.billed));
  if (view.paid > 0) totals += row("Paid so far", "− " + money(currency, view.paid));
  totals += row("Amount due", money(currency, view.outstanding), "strong warn");
  body += `<div class="card sums totals">${totals}</div>` + documentFooter(data, "");
  return htmlDocument("Invoice – " + data.customer_name, body, INVOICE_STYLES);
}
