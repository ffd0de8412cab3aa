// The printable receipt: one A4 page of HTML that html_to_pdf turns into a PDF. Pure.
//
// Documents leave the application and are opened by other programs, so nothing in them may act:
// every text goes in escaped (money too, since the currency is a shop's own text) and without direction
// controls (a U+202E in a name would print what follows it backwards), pictures come only from data:,
// https: or the media scheme, and no document carries a script.
import { stripBidiControls } from "../printing/bidiControls";
import { formatReceiptMoney } from "./money";
import { receiptDateTime } from "./receiptDates";
import { toReceiptView, type ReceiptHtmlInput, type ReceiptView, type ReceiptViewLine } from "./receiptView";

export function escapeHtml(text: string | number | null | undefined): string {
  if (text === null || text === undefined || text === "") return "";
  return stripBidiControls(String(text))
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#039;");
}

const SAFE_PICTURE = /^(data:image\/|https:\/\/|brenvik-media:\/\/localhost\/)/i;

/** The address when a document may show a picture from it, else null. */
export function safePictureSrc(src: string | null | undefined): string | null {
  const s = (src ?? "").trim();
  return SAFE_PICTURE.test(s) ? s : null;
}

export const money = (currency: string, amount: number | null | undefined): string =>
  escapeHtml(formatReceiptMoney(currency, amount));

export const RETURNS_DEFAULT =
  "All sales are final. For warranty claims or returns, please present this receipt within 7 days of purchase.";

export const RECEIPT_STYLES = `
@page { size: A4; margin: 14mm; }
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body { color: #0a0a0a; background: #fff; font: 13px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.page { width: 210mm; padding: 14mm 16mm; margin: 0 auto; }
@media print { .page { width: auto; padding: 0; } }
.muted { color: #8a8a93; }
.warn { color: #b45309; }
.amount, .num { font-variant-numeric: tabular-nums; white-space: nowrap; }
.mono { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
.top { display: flex; align-items: center; gap: 12px; margin-bottom: 20px; }
.logo { width: 44px; height: 44px; border-radius: 12px; object-fit: cover; }
.initial { width: 44px; height: 44px; border-radius: 12px; background: #0a0a0a; color: #fff; display: flex;
  align-items: center; justify-content: center; font-weight: 700; font-size: 20px; }
.top .shop { font-weight: 600; font-size: 15px; flex: 1; }
.top .doc { color: #8a8a93; }
.hero { margin: 8px 0 20px; }
.hero .label { color: #8a8a93; }
.hero .total { font-size: 44px; font-weight: 700; letter-spacing: -0.02em; line-height: 1.1; }
.hero .state { margin-top: 4px; }
.card { background: #f5f5f6; border-radius: 24px; padding: 16px 20px; margin-bottom: 16px; }
.row { display: flex; justify-content: space-between; gap: 16px; padding: 6px 0; }
.item + .item { border-top: 1px solid #e4e4e7; }
.item .name { font-weight: 600; }
.item .sub { color: #8a8a93; font-size: 12px; }
.lower { display: flex; gap: 16px; align-items: flex-start; }
.lower > div { flex: 1; }
.notes h4 { margin: 0 0 4px; font-size: 12px; color: #8a8a93; font-weight: 600; }
.notes p { margin: 0 0 12px; white-space: pre-wrap; }
.sums .gap { height: 8px; }
.sums .strong { font-weight: 700; }
.footer { display: flex; align-items: center; gap: 12px; margin-top: 24px; color: #8a8a93; font-size: 12px; }
.footer .qr { width: 64px; height: 64px; }
.footer .contact { flex: 1; }
.footer .thanks { color: #0a0a0a; font-weight: 600; }
`;

function row(label: string, value: string, cls = ""): string {
  return `<div class="row${cls ? " " + cls : ""}"><span>${label}</span><span class="amount">${value}</span></div>`;
}

/** One line's sub-lines: units × price, tier and free units; the item's details; its note lines. */
function itemSubLines(line: ReceiptViewLine, currency: string): string[] {
  const first = [`${escapeHtml(line.paidQty)} × ${money(currency, line.unitPrice)}`];
  if (line.pricingName) {
    first.push(escapeHtml(line.pricingName + (line.pricingMultiplier !== null ? " ×" + line.pricingMultiplier : "")));
  }
  if (line.freeQty > 0) first.push(`+${escapeHtml(line.freeQty)} free`);
  const subs = [first.join(" · ")];
  if (line.specs) subs.push(escapeHtml(line.specs));
  if (line.serialNo) subs.push(`S/N <span class="mono">${escapeHtml(line.serialNo)}</span>`);
  if (line.extraDetails) subs.push(escapeHtml(line.extraDetails));
  for (const note of line.noteLines) subs.push(escapeHtml(note));
  return subs;
}

export function renderItemRows(lines: readonly ReceiptViewLine[], currency: string): string {
  return lines
    .map(
      (line) =>
        `<div class="row item"><div><div class="name">${escapeHtml(line.name)}</div>` +
        itemSubLines(line, currency)
          .map((s) => `<div class="sub">${s}</div>`)
          .join("") +
        `</div><span class="amount">${money(currency, line.total)}</span></div>`,
    )
    .join("");
}

/** The logo, or a square with the shop name's first letter. */
export function logoOrInitial(shopName: string, logo: string | null): string {
  const src = safePictureSrc(logo);
  if (src) return `<img class="logo" src="${escapeHtml(src)}" alt="${escapeHtml(shopName + " logo")}">`;
  return `<div class="initial">${escapeHtml(Array.from(shopName.trim())[0]?.toUpperCase() ?? "")}</div>`;
}

/** Address, phone and e-mail, those present, then the sign-off. `qr` is the picture's HTML or "". */
export function documentFooter(input: Pick<ReceiptHtmlInput, "shop_address" | "shop_phone" | "shop_email">, qr: string): string {
  const contact = [input.shop_address, input.shop_phone, input.shop_email]
    .filter((t): t is string => !!t && t.trim() !== "")
    .map(escapeHtml)
    .join(" · ");
  return (
    `<div class="footer">${qr}<div class="contact"><div>${contact}</div><div>Powered by Brenvik</div></div>` +
    `<div class="thanks">Thank you</div></div>`
  );
}

export const ReceiptSections = {
  top(input: ReceiptHtmlInput): string {
    return (
      `<div class="top">${logoOrInitial(input.shop_name, input.logo_data_uri)}` +
      `<div class="shop">${escapeHtml(input.shop_name)}</div><div class="doc">Receipt #${escapeHtml(input.receipt_no)}</div></div>`
    );
  },
  hero(input: ReceiptHtmlInput, view: ReceiptView): string {
    const state =
      view.balanceDue > 0 ? `<span class="warn">${money(input.currency, view.balanceDue)} due</span>` : "<span>Paid</span>";
    const customer = input.customer_name ? ` · ${escapeHtml(input.customer_name)}` : "";
    return (
      `<div class="hero"><div class="label">Total</div><div class="total amount">${money(input.currency, view.total)}</div>` +
      `<div class="state">${state} · <span class="muted">${escapeHtml(receiptDateTime(input.date))}${customer}</span></div></div>`
    );
  },
  notes(input: ReceiptHtmlInput): string {
    let html = "";
    if (input.sellers_note) html += `<h4>Note</h4><p>${escapeHtml(input.sellers_note)}</p>`;
    if (input.show_returns_and_warranty) {
      html += `<h4>Returns</h4><p>${escapeHtml(input.returns_and_warranty || RETURNS_DEFAULT)}</p>`;
    }
    return `<div class="notes">${html}</div>`;
  },
  breakdown(input: ReceiptHtmlInput, view: ReceiptView): string {
    const c = input.currency;
    let html = row("Subtotal", money(c, view.subtotal));
    if (view.discount > 0) html += row("Discount", "− " + money(c, view.discount));
    if (view.saved > 0) html += row("You saved", money(c, view.saved));
    if (view.tax > 0) html += row("Tax", money(c, view.tax));
    html += `<div class="gap"></div>`;
    if (view.payments && view.payments.length > 0) {
      for (const p of view.payments) html += row(escapeHtml(p.name), money(c, p.amount));
    } else if (view.paid > 0) {
      html += row("Paid", money(c, view.paid));
    }
    html +=
      view.balanceDue > 0
        ? row("Balance due", money(c, view.balanceDue), "strong warn")
        : row("Paid", money(c, view.paid > 0 ? view.paid : view.total), "strong");
    return `<div class="card sums">${html}</div>`;
  },
  footer(input: ReceiptHtmlInput): string {
    const src = safePictureSrc(input.qr_src);
    const qr = src ? `<img class="qr" src="${escapeHtml(src)}" alt="${escapeHtml("QR: receipt " + input.receipt_no)}">` : "";
    return documentFooter(input, qr);
  },
};

/** A complete HTML document around `body`, with the shared style sheet and `extraStyles`. */
export function htmlDocument(title: string, body: string, extraStyles = ""): string {
  return (
    `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
    `<style>${RECEIPT_STYLES}${extraStyles}</style></head><body><div class="page">${body}</div></body></html>`
  );
}

export function buildReceiptHtml(input: ReceiptHtmlInput): string {
  const view = toReceiptView(input);
  const body =
    ReceiptSections.top(input) +
    ReceiptSections.hero(input, view) +
    `<div class="card">${renderItemRows(view.lines, input.currency)}</div>` +
    `<div class="lower"><div>${ReceiptSections.notes(input)}</div><div>${ReceiptSections.breakdown(input, view)}</div></div>` +
    ReceiptSections.footer(input);
  return htmlDocument("Receipt #" + input.receipt_no, body);
}
