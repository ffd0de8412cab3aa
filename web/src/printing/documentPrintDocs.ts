// The two other documents the receipt printer prints: a customer's invoice of unpaid sales and a
// cashier's day summary. Pure.
import { formatReceiptMoney } from "../selling/money";
import { InvoiceDates } from "../selling/invoiceHtml";
import { formatDay } from "../selling/receiptDates";
import type { InvoiceAccount, InvoiceData, InvoiceView } from "../selling/invoiceView";
import {
  CENTER_SMALL,
  SMALL,
  divider,
  nameRow,
  nameText,
  poweredBy,
  present,
  row,
  rowOfName,
  shopHeading,
  space,
  text,
  type PaperMm,
  type PrintBlock,
  type PrintDoc,
} from "./documentPrintBlocks";

/** An invoice view with the shop and customer fields and the account to pay into. */
export interface InvoicePrintView extends InvoiceView {
  data: InvoiceData;
  account: InvoiceAccount | null;
}

export interface InvoiceDocArgs {
  view: InvoicePrintView;
  currency: string;
  hideItems: boolean;
  paperMm: PaperMm;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function buildInvoiceDoc({ view, currency, hideItems, paperMm }: InvoiceDocArgs): PrintDoc {
  const money = (amount: number | null | undefined) => formatReceiptMoney(currency, amount);
  const d = view.data;
  const blocks: PrintBlock[] = [
    ...shopHeading(d.shop_name, [d.shop_address, d.shop_phone, d.shop_email], paperMm),
    divider(),
    text("INVOICE", { align: "center", bold: true }),
    rowOfName("Customer", d.customer_name, SMALL, paperMm),
  ];
  if (present(d.customer_phone)) blocks.push(row("Phone", d.customer_phone, SMALL));
  blocks.push(row("As at", InvoiceDates.dateTime(view.asAt.toISOString()), SMALL), divider());

  for (const { sale, lines, overdue } of view.sales) {
    blocks.push(row("#" + sale.receipt_no, InvoiceDates.day(sale.date), { bold: true }));
    if (present(sale.due_on)) blocks.push(text(`${overdue ? "Was due" : "Due"} ${InvoiceDates.dueDay(sale.due_on)}`, SMALL));
    if (!hideItems && lines.length > 0) {
      for (const l of lines) {
        const left =
          (l.paidQty > 0 ? `${l.paidQty} × ` : "") +
          l.name +
          (l.pricingName ? ` [${l.pricingName}]` : "") +
          (l.freeQty > 0 ? ` +${l.freeQty} free` : "");
        blocks.push(nameRow(left, money(l.total), SMALL, paperMm));
      }
      blocks.push(space(6));
    }
    blocks.push(row("Total", money(sale.total)));
    for (const p of sale.payments) {
      const refund = p.amount < 0;
      const left = `${refund ? "Refund" : "Paid"} ${InvoiceDates.day(p.date)} · ${p.method_name}`;
      blocks.push(nameRow(left, (refund ? "-" : "") + money(Math.abs(p.amount)), SMALL, paperMm));
    }
    blocks.push(row("Balance", money(sale.amount_due), { bold: true }), divider());
  }

  blocks.push(row(plural(view.sales.length, "unpaid sale"), money(view.billed), SMALL));
  if (view.paid > 0) blocks.push(row("Paid so far", "-" + money(view.paid), SMALL));
  blocks.push(row("Amount due", money(view.outstanding), { bold: true, size: "large" }));
  const account = view.account;
  if (account) {
    blocks.push(divider(), text("Pay to", CENTER_SMALL), text(account.acct_no, { align: "center", bold: true, size: "large" }));
    const under = [account.bank, account.name].filter(present);
    if (under.length > 0) blocks.push(text(under.join(" · "), CENTER_SMALL));
  }
  blocks.push(...poweredBy());
  return { paperMm, blocks };
}

export interface DaySummaryData {
  shop_name: string;
  staff_name: string;
  methods: { method_name: string; amount: number }[];
  collected_total: number;
  sales_count: number;
  sales_total: number;
  credit_total: number;
  debt_collected: number;
  refunds_total: number;
}

export interface DaySummaryDocArgs {
  data: DaySummaryData;
  /** The day summed up: when the summary was opened (milliseconds) or that moment as a Date. */
  day: number | Date;
  currency: string;
  printedAt: Date;
  paperMm: PaperMm;
}

export function buildDaySummaryDoc({ data, day, currency, printedAt, paperMm }: DaySummaryDocArgs): PrintDoc {
  const money = (amount: number | null | undefined) => formatReceiptMoney(currency, amount);
  const blocks: PrintBlock[] = [
    nameText(data.shop_name, { align: "center", bold: true, size: "large" }, paperMm),
    text("DAY SUMMARY", { align: "center", bold: true }),
    divider(),
    rowOfName("Staff", data.staff_name, SMALL, paperMm),
    row("Day", formatDay(new Date(day)), SMALL),
    row("Printed", InvoiceDates.dateTime(printedAt.toISOString()), SMALL),
    divider(),
  ];
  if (data.methods.length === 0) blocks.push(text("No payments taken", SMALL));
  for (const m of data.methods) blocks.push(nameRow(m.method_name, money(m.amount), {}, paperMm));
  blocks.push(
    divider(),
    row("Total taken", money(data.collected_total), { bold: true, size: "large" }),
    divider(),
    row(plural(data.sales_count, "sale"), money(data.sales_total), SMALL),
    row("Sold on credit", money(data.credit_total), SMALL),
    row("Old debts collected", money(data.debt_collected), SMALL),
    row("Refunds paid out", money(data.refunds_total), SMALL),
    ...poweredBy(),
  );
  return { paperMm, blocks };
}
