// The receipt and invoice documents: what a person reads on them, and that nothing in them can act.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildInvoiceHtml } from "../../src/selling/invoiceHtml";
import type { InvoiceData } from "../../src/selling/invoiceView";
import { buildReceiptHtml, escapeHtml } from "../../src/selling/receiptHtml";
import { readDocTime } from "../../src/selling/receiptDates";
import { toReceiptHtmlInput, toReceiptView, type ReceiptItem, type ReceiptSource } from "../../src/selling/receiptView";

const TZ = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Africa/Lagos"; // UTC+1, no summer time
});
afterAll(() => {
  process.env.TZ = TZ;
});

const HOSTILE = `<img src=x onerror=alert(1)>`;

/** The document's text as a person reads it, one block per line. */
function linesOf(html: string): string[] {
  const body = html.replace(/^[\s\S]*<body>/, "").replace(/<\/body>[\s\S]*$/, "");
  return body
    .replace(/<img [^>]*alt="([^"]*)"[^>]*>/g, "[img $1]\n")
    .replace(/<\/?(div|h4|p)[^>]*>/g, "\n")
    .replace(/<[^>]+>/g, " ")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#039;/g, "'")
    .replace(/&amp;/g, "&")
    .split("\n")
    .map((l) => l.replace(/\s+/g, " ").trim())
    .filter((l) => l !== "");
}

/** Nothing that can run, load or lead elsewhere beyond the allowed picture sources. */
function expectInert(html: string) {
  expect(html).not.toMatch(/<script/i);
  for (const [tag] of html.matchAll(/<[a-z][^>]*>/gi)) {
    // Outside quoted values no attribute may be an event handler.
    expect(tag.replace(/"[^"]*"/g, '""')).not.toMatch(/\son[a-z]+\s*=/i);
  }
  for (const [, src] of html.matchAll(/<img [^>]*src="([^"]*)"/g)) expect(src).toMatch(/^(data:image\/|https:\/\/|brenvik-media:\/\/localhost\/)/);
}

const item = (o: Partial<ReceiptItem>): ReceiptItem => ({ name: "Rice", quantity: 1, free_qty: 0, price: 500, total: 500, ...o });

function receipt(o: Partial<ReceiptSource> = {}): ReceiptSource {
  return {
    receipt_no: "R-0001",
    date: "2026-12-12T13:05:00.000Z",
    customer_name: null,
    shop_name: "corner Shop",
    shop_address: "12 Market Road",
    shop_phone: null,
    shop_email: "hello@shop.test",
    currency: "₦",
    items: [item({})],
    subtotal: 500,
    discount: 0,
    tax: 0,
    deposit: 500,
    total: 500,
    ...o,
  };
}

const build = (src: ReceiptSource, logo: string | null = null, qr: string | null = "data:image/png;base64,AAAA") =>
  buildReceiptHtml(toReceiptHtmlInput(src, logo, qr));

describe("escapeHtml", () => {
  it.each([
    [`a & <b> "c" 'd'`, "a &amp; &lt;b&gt; &quot;c&quot; &#039;d&#039;"],
    ["&lt;", "&amp;lt;"],
    ["", ""],
    [null, ""],
    [undefined, ""],
  ])("%j", (text, out) => expect(escapeHtml(text)).toBe(out));
});

describe("receipt", () => {
  it("reads top to bottom as a paid receipt: top, hero, lines, notes, sums, footer", () => {
    const html = build(
      receipt({
        customer_name: "Ada",
        sellers_note: "See you soon",
        show_returns_and_warranty: true,
        items: [
          item({ name: "Rice 5kg", quantity: 3, free_qty: 1, price: 500, total: 1000, line_note: "gift wrap\n\n  fragile " }),
          item({ name: "Soap - 6-pack", quantity: 12, price: 170, total: 2040, pricing_name: "Pack", pricing_multiplier: 6, serial_no: "SN-1", specs: "Lavender" }),
        ],
        subtotal: 3040,
        discount: 40,
        tax: 150,
        deposit: 3150,
        total: 3150,
        amount_due: 0,
        payments_breakdown: [
          { name: "Cash drawer", amount: 3000 },
          { name: "Card", amount: 150 },
        ],
      }),
    );
    expect(html).toMatch(/^<!DOCTYPE html>/);
    expect(html).toContain("<title>Receipt #R-0001</title>");
    expectInert(html);
    expect(linesOf(html)).toEqual([
      "C",
      "corner Shop",
      "Receipt #R-0001",
      "Total",
      "₦ 3,150.00",
      "Paid · 12 Dec 2026, 14:05 · Ada",
      "Rice 5kg",
      "2 × ₦ 500.00 · +1 free",
      "gift wrap",
      "fragile",
      "₦ 1,000.00",
      "Soap - 6-pack",
      "12 × ₦ 170.00 · Pack ×6",
      "Lavender",
      "S/N SN-1",
      "₦ 2,040.00",
      "Note",
      "See you soon",
      "Returns",
      "All sales are final. For warranty claims or returns, please present this receipt within 7 days of purchase.",
      "Subtotal ₦ 3,040.00",
      "Discount − ₦ 40.00",
      "You saved ₦ 500.00",
      "Tax ₦ 150.00",
      "Cash drawer ₦ 3,000.00",
      "Card ₦ 150.00",
      "Paid ₦ 3,150.00",
      "[img QR: receipt R-0001]",
      "12 Market Road · hello@shop.test",
      "Powered by Brenvik",
      "Thank you",
    ]);
  });

  it.each([
    // [case, source changes, hero state, last rows]
    ["owing, no breakdown", { deposit: 200, amount_due: 300 }, "₦ 300.00 due", ["Paid ₦ 200.00", "Balance due ₦ 300.00"]],
    ["owing, balance worked out", { deposit: 200, amount_due: null }, "₦ 300.00 due", ["Paid ₦ 200.00", "Balance due ₦ 300.00"]],
    ["nothing recorded as paid", { deposit: 0, amount_due: 0 }, "Paid", ["Subtotal ₦ 500.00", "Paid ₦ 500.00"]],
    ["overpaid never shows a negative balance", { deposit: 600, amount_due: null }, "Paid", ["Paid ₦ 600.00", "Paid ₦ 600.00"]],
  ])("%s", (_, changes, state, rows) => {
    const lines = linesOf(build(receipt(changes)));
    expect(lines[5]).toBe(`${state} · 12 Dec 2026, 14:05`);
    const footer = lines.indexOf("[img QR: receipt R-0001]");
    expect(lines.slice(footer - rows.length, footer)).toEqual(rows);
    expect(lines.filter((l) => l.startsWith("You saved") || l.startsWith("Discount") || l.startsWith("Tax"))).toEqual([]);
  });

  it("shows hostile texts as text, keeps only pictures from safe sources and never carries a script", () => {
    const quote = `x" onload="alert(1)`;
    const html = build(
      receipt({
        receipt_no: `R-1<script>alert(1)</script>`,
        shop_name: HOSTILE,
        customer_name: `Ada <Obi> & Sons`,
        sellers_note: `</p><script>alert(1)</script>`,
        shop_address: HOSTILE,
        currency: `<b>₦</b>`,
        items: [item({ name: HOSTILE, line_note: HOSTILE, pricing_name: HOSTILE })],
        payments_breakdown: [{ name: HOSTILE, amount: 500 }],
      }),
      `https://cdn.example.test/logo.png?${quote}`,
      "javascript:alert(1)",
    );
    expectInert(html);
    expect(html).not.toContain("<img src=x");
    const lines = linesOf(html);
    expect(lines).toContain(HOSTILE);
    expect(lines).toContain(`Paid · 12 Dec 2026, 14:05 · Ada <Obi> & Sons`);
    expect(lines).toContain(`Receipt #R-1<script>alert(1)</script>`);
    expect(lines).toContain(`<b>₦</b> 500.00`);
    expect(lines.filter((l) => l === `1 × <b>₦</b> 500.00 · ${HOSTILE}`)).toHaveLength(1);
    // The logo stays (its address escaped inside the attribute); the QR from an unsafe source is left out.
    expect(html).toContain(`src="https://cdn.example.test/logo.png?x&quot; onload=&quot;alert(1)"`);
    expect(html).not.toContain("javascript:");
    expect(lines).not.toContain("[img QR: receipt R-1<script>alert(1)</script>]");
  });

  it.each([
    ["data:image/png;base64,AAAA", true],
    ["https://cdn.example.test/a.png", true],
    ["brenvik-media://localhost/images/a.webp", true],
    ["http://cdn.example.test/a.png", false],
    ["file:///etc/passwd", false],
    ["data:text/html;base64,PHNjcmlwdD4=", false],
    ["  JAVASCRIPT:alert(1)", false],
    ["", false],
  ])("logo from %j shown: %s", (src, shown) => {
    const html = build(receipt(), src, null);
    expect(html.includes(`alt="corner Shop logo"`)).toBe(shown);
    expect(linesOf(html)[0]).toBe(shown ? "[img corner Shop logo]" : "C");
  });

  it("works out each line's figures for the view", () => {
    const view = toReceiptView(
      toReceiptHtmlInput(
        receipt({
          items: [
            item({ quantity: 2, free_qty: 3, price: 100, total: 0, pricing_name: "Crate", pricing_multiplier: 1 }),
            item({ quantity: 4, price: 250, total: 1000, tax_rate: 10, tax_mode_used: "exclusive", pricing_name: "Box", pricing_multiplier: 4 }),
          ],
          subtotal: 1000,
          discount: 100,
          tax: 90,
          total: 990,
          deposit: 0,
        }),
        null,
        null,
      ),
    );
    expect(view.lines.map((l) => [l.paidQty, l.freeQty, l.pricingMultiplier, l.pricingLabel, l.lineTax])).toEqual([
      [0, 3, null, "Crate", 0],
      [4, 0, 4, "Box x4", 90],
    ]);
    expect([view.saved, view.balanceDue]).toEqual([300, 990]);
  });
});

describe("stored times", () => {
  it.each([
    ["2026-12-12 13:05:00", "2026-12-12T13:05:00.000Z"],
    ["2026-12-12T13:05:00.123456+01", "2026-12-12T12:05:00.123Z"],
    ["2026-12-12T13:05:00Z", "2026-12-12T13:05:00.000Z"],
    ["not a time", "2000-01-01T00:00:00.000Z"],
    [null, "2000-01-01T00:00:00.000Z"],
  ])("%j", (text, iso) => {
    process.env.TZ = "UTC";
    try {
      expect(readDocTime(text, new Date("2000-01-01T00:00:00Z")).toISOString()).toBe(iso);
    } finally {
      process.env.TZ = "Africa/Lagos";
    }
  });
});

describe("invoice", () => {
  const data = (o: Partial<InvoiceData> = {}): InvoiceData => ({
    customer_name: "Ada <Obi> & Sons",
    customer_phone: "0803",
    customer_email: null,
    currency: "NGN",
    shop_name: "Corner Shop",
    shop_address: "12 Market Road",
    shop_phone: null,
    shop_email: null,
    sales: [
      {
        id: "s1",
        receipt_no: "R-1",
        date: "2026-12-01 10:00:00",
        due_on: "2026-12-11",
        total: 1500,
        paid: 700,
        amount_due: 800,
        items: [item({ name: HOSTILE, quantity: 3, free_qty: 1, total: 1000 }), item({ name: "Beans" })],
        payments: [
          { date: "2026-12-01 10:00:00", method_name: "Cash", amount: 1000 },
          { date: "2026-12-02 09:00:00", method_name: "Cash", amount: -300 },
        ],
      },
      { id: "s2", receipt_no: "R-2", date: "2026-12-10 10:00:00", due_on: "2026-12-12", total: 200, paid: 0, amount_due: 200, items: [], payments: [] },
    ],
    ...o,
  });
  const now = new Date("2026-12-12T14:30:00Z"); // 15:30 in Lagos
  const account = { name: "Corner Shop Ltd", bank: "058", acct_no: "0123456789" };

  it("lists each unpaid sale with its payments, the account to pay into and the sums", () => {
    const html = buildInvoiceHtml({ data: data(), account, currency: "₦", showItems: true, logo_data_uri: null, now });
    expectInert(html);
    expect(html).toContain("<title>Invoice – Ada &lt;Obi&gt; &amp; Sons</title>");
    expect(html).toMatch(/<span class="warn">Was due 11 Dec 2026<\/span>/);
    expect(linesOf(html)).toEqual([
      "C",
      "Corner Shop",
      "Invoice",
      "Amount due",
      "₦ 1,000.00",
      "Ada <Obi> & Sons · 0803 · As at 12 Dec 2026, 15:30",
      "Receipt #R-1 · 1 Dec 2026 Was due 11 Dec 2026",
      HOSTILE,
      "2 × ₦ 500.00 · +1 free",
      "₦ 1,000.00",
      "Beans",
      "1 × ₦ 500.00",
      "₦ 500.00",
      "Total ₦ 1,500.00",
      "Paid 1 Dec 2026 · Cash ₦ 1,000.00",
      "Refund 2 Dec 2026 · Cash − ₦ 300.00",
      "Balance ₦ 800.00",
      "Receipt #R-2 · 10 Dec 2026 Due 12 Dec 2026",
      "Total ₦ 200.00",
      "Balance ₦ 200.00",
      "Pay to",
      "0123456789",
      "058 · Corner Shop Ltd",
      "2 unpaid sales ₦ 1,700.00",
      "Paid so far − ₦ 700.00",
      "Amount due ₦ 1,000.00",
      "12 Market Road",
      "Powered by Brenvik",
      "Thank you",
    ]);
  });

  it("hides items on request, and words a single unpaid sale without a payment", () => {
    const one = data({ sales: [{ ...data().sales[0]!, paid: 0, payments: [], due_on: null }] });
    const lines = linesOf(buildInvoiceHtml({ data: one, account: null, currency: "₦", showItems: false, logo_data_uri: null, now }));
    expect(lines).not.toContain(HOSTILE);
    expect(lines).not.toContain("Pay to");
    expect(lines).toContain("Receipt #R-1 · 1 Dec 2026");
    expect(lines.slice(-5)).toEqual(["1 unpaid sale ₦ 1,500.00", "Amount due ₦ 800.00", "12 Market Road", "Powered by Brenvik", "Thank you"]);
  });
});
