// Names as printed documents carry them: without the characters that turn text around, and in at most
// two lines however long the server kept them, on receipts, invoices, day summaries, labels and the
// HTML that becomes a PDF.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LABEL_PRESETS } from "../../src/labels/labelDesign";
import { LabelDoc } from "../../src/labels/labelDoc";
import { stripBidiControls } from "../../src/printing/bidiControls";
import { NAME_LINES, type PaperMm, type PrintBlock, type PrintDoc } from "../../src/printing/documentPrintBlocks";
import { buildDaySummaryDoc, buildInvoiceDoc, type DaySummaryData } from "../../src/printing/documentPrintDocs";
import { ELLIPSIS, TEXT_PX, clipToLines, textWidth, wrapText } from "../../src/printing/printText";
import { buildReceiptDoc, DEFAULT_RECEIPT_CONFIG } from "../../src/printing/receiptPrintDoc";
import { buildReceiptHtml, escapeHtml } from "../../src/selling/receiptHtml";
import { toReceiptHtmlInput } from "../../src/selling/receiptView";
import { toInvoiceView, type InvoiceData } from "../../src/selling/invoiceView";
import { sampleReceipt } from "./printFixtures";

const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "UTC";
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

const CONTROLS = /[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/;

describe("direction controls", () => {
  it.each([
    ["an override that would print the rest backwards", "Rice \u202Egk5 ecir", "Rice gk5 ecir"],
    ["an embedding closed by its pop", "\u202BAda\u202C Obi", "Ada Obi"],
    ["a left-to-right embedding and override", "\u202AA\u202DB\u202C", "AB"],
    ["isolates of every kind", "\u2066a\u2067b\u2068c\u2069", "abc"],
    ["direction marks around Arabic", "\u200Fأحمد\u200E", "أحمد"],
    ["the Arabic letter mark", "a\u061Cb", "ab"],
    ["nothing else: joiners, accents and emoji stay", "Zoë 👩‍🍳 café\u200D", "Zoë 👩‍🍳 café\u200D"],
  ])("%s", (_what, name, printed) => {
    expect(stripBidiControls(name)).toBe(printed);
  });

  const EVIL = "Ada\u202E Obi";
  const data: DaySummaryData = {
    shop_name: EVIL,
    staff_name: EVIL,
    methods: [{ method_name: EVIL, amount: 10 }],
    collected_total: 10,
    sales_count: 1,
    sales_total: 10,
    credit_total: 0,
    debt_collected: 0,
    refunds_total: 0,
  };
  const invoiceData: InvoiceData = {
    customer_name: EVIL,
    customer_phone: EVIL,
    customer_email: null,
    currency: "NGN",
    shop_name: EVIL,
    shop_address: EVIL,
    shop_phone: null,
    shop_email: null,
    sales: [
      {
        id: "s",
        receipt_no: "R-1",
        date: "2026-12-01 10:00:00",
        due_on: null,
        total: 10,
        paid: 0,
        amount_due: 10,
        items: [{ name: EVIL, quantity: 1, price: 10, total: 10, pricing_name: EVIL }],
        payments: [{ date: "2026-12-01 10:00:00", method_name: EVIL, amount: 5 }],
      },
    ],
  };
  const NOW = new Date("2026-12-13T09:30:00Z");
  const docs: Array<[string, () => unknown]> = [
    [
      "receipt",
      () =>
        buildReceiptDoc({
          receipt: sampleReceipt({
            shop_name: EVIL,
            shop_address: EVIL,
            cashier_name: EVIL,
            customer_name: EVIL,
            items: [{ name: EVIL, quantity: 1, price: 10, total: 10, pricing_name: EVIL, line_note: EVIL }],
            payments_breakdown: [{ method_name: EVIL, amount: 10 }],
            receipt_footer: EVIL,
            returns_and_warranty: EVIL,
          }),
          config: { ...DEFAULT_RECEIPT_CONFIG, show_cashier_name: true },
          logoBase64: null,
          paperMm: 58,
        }),
    ],
    ["invoice", () => buildInvoiceDoc({ view: { ...toInvoiceView(invoiceData, NOW), data: invoiceData, account: { name: EVIL, bank: EVIL, acct_no: "1" } }, currency: EVIL, hideItems: false, paperMm: 80 })],
    ["day summary", () => buildDaySummaryDoc({ data, day: NOW, currency: "₦", printedAt: NOW, paperMm: 58 })],
    [
      "label",
      () =>
        LabelDoc.build(
          { ...LABEL_PRESETS.find((p) => p.id === "preset:shelf")!, lines: [...LABEL_PRESETS[1]!.lines, { id: "t", field: "text", size: "small", bold: false, align: "left", text: EVIL, showValue: true, showSale: true }] },
          { name: EVIL, variant: EVIL, price: 10, barcode: "1" },
          1,
          { shopName: EVIL, currencySymbol: EVIL },
        ),
    ],
  ];
  it.each(docs)("none reach a printed %s, and the names' text is all there", (_what, make) => {
    const json = JSON.stringify(make());
    expect(json).not.toMatch(CONTROLS);
    expect(json).toContain("Ada Obi");
  });

  it("none reach the HTML of a receipt's PDF", () => {
    expect(escapeHtml("<b>Ada\u202E Obi</b>")).toBe("&lt;b&gt;Ada Obi&lt;/b&gt;");
    const receipt = sampleReceipt({ shop_name: EVIL, customer_name: EVIL, items: [{ name: EVIL, quantity: 1, price: 10, total: 10 }] });
    const html = buildReceiptHtml(toReceiptHtmlInput({ ...receipt, payments_breakdown: null }, null, null));
    expect(html).not.toMatch(CONTROLS);
    expect(html).toContain("Ada Obi");
  });
});

/** The lines a text block or a row's left text takes on paper, as the printer lays it out. */
function printedLines(b: PrintBlock, paperMm: PaperMm): number {
  const content = (paperMm === 58 ? 384 : 576) - 8;
  if (b.type === "text") return wrapText(b.text, TEXT_PX[b.size ?? "normal"], b.bold === true, content).length;
  if (b.type !== "row") return 0;
  const px = TEXT_PX[b.size ?? "normal"];
  const rw = textWidth(b.right, px, b.bold === true);
  if (rw > Math.floor((2 * content) / 3)) return wrapText(b.left, px, b.bold === true, content).length + 1;
  return wrapText(b.left, px, b.bold === true, content - 14 - rw).length;
}

const lineCount = (doc: PrintDoc, paperMm: PaperMm) => doc.blocks.reduce((n, b) => n + printedLines(b, paperMm), 0);

describe("long names", () => {
  const SPACED = "Long name ".repeat(500).trim();
  const UNBROKEN = "W".repeat(5000);

  it.each([
    [58, SPACED],
    [80, SPACED],
    [58, UNBROKEN],
    [80, UNBROKEN],
  ] as Array<[PaperMm, string]>)("a 5,000-character name prints a %s mm receipt of the same length as a short one", (paperMm, name) => {
    const short = buildReceiptDoc({ receipt: sampleReceipt(), config: { ...DEFAULT_RECEIPT_CONFIG, show_cashier_name: true }, logoBase64: null, paperMm });
    const long = buildReceiptDoc({
      receipt: sampleReceipt({
        shop_name: name,
        cashier_name: name,
        customer_name: name,
        items: sampleReceipt().items.map((i) => ({ ...i, name })),
        payments_breakdown: [{ method_name: name, amount: 2000 }, { method_name: "Transfer", amount: 761.68 }],
      }),
      config: { ...DEFAULT_RECEIPT_CONFIG, show_cashier_name: true },
      logoBase64: null,
      paperMm,
    });
    // Each of the five names (shop, two items, a payment) takes at most two lines where "Rice 5kg"
    // took one; the people's names stay on the one line they shared with their label.
    expect(lineCount(long, paperMm)).toBeLessThanOrEqual(lineCount(short, paperMm) + 4 * (NAME_LINES - 1) + 1);
    const rows = long.blocks.filter((b): b is Extract<PrintBlock, { type: "row" }> => b.type === "row");
    const item = rows.find((r) => r.left.startsWith(name.slice(0, 4)) && r.right === "₦ 2,469.00")!;
    expect(printedLines(item, paperMm)).toBe(NAME_LINES);
    expect(item.left.endsWith(ELLIPSIS)).toBe(true);
    const customer = rows.find((r) => r.left === "Customer")!;
    expect(printedLines(customer, paperMm)).toBe(1);
    expect(customer.right.endsWith(ELLIPSIS)).toBe(true);
    expect(JSON.stringify(long).length).toBeLessThan(JSON.stringify(short).length + 2000);
  });

  it("a name past its two lines ends the second in …, broken where the printer breaks it; one that fits prints whole", () => {
    const name = "Extra long premium basmati rice, parboiled, family size sack with resealable zip";
    const doc = buildReceiptDoc({ receipt: sampleReceipt({ items: [{ name, quantity: 1, price: 9500, total: 9500 }] }), config: DEFAULT_RECEIPT_CONFIG, logoBase64: null, paperMm: 80 });
    const at80 = doc.blocks.find((b) => b.type === "row" && b.right === "₦ 9,500.00");
    expect(at80).toMatchObject({ left: "Extra long premium basmati rice,\nparboiled, family size sack with…" });
    const wide = (width: number) => clipToLines(name, TEXT_PX.normal, false, width, NAME_LINES);
    expect(wide(2000)).toBe(name);
    // Clipped, each line is one the printer would make itself at that width.
    const clipped = wide(300);
    expect(clipped.split("\n")).toEqual(wrapText(clipped, TEXT_PX.normal, false, 300));
    expect(clipped.replace(/…$/, "").replace("\n", " ").trimEnd()).toBe(name.slice(0, clipped.length - 1).trimEnd());
  });

  it("a label's name, variant and shop print in two lines; its own text is left as the design has it", () => {
    const shelf = LABEL_PRESETS.find((p) => p.id === "preset:shelf")!;
    const designText = "Fresh today ".repeat(20).trim();
    const doc = LabelDoc.build(
      { ...shelf, lines: [...shelf.lines, { id: "t", field: "text", size: "small", bold: false, align: "center", text: designText, showValue: true, showSale: true }] },
      { name: "W".repeat(5000), variant: "Large ".repeat(800), price: 10, barcode: "1" },
      1,
      { shopName: "Corner Shop ".repeat(400), currencySymbol: "₦" },
    );
    const texts = doc.blocks.filter((b): b is Extract<PrintBlock, { type: "text" }> => b.type === "text");
    for (const t of texts.slice(0, 3)) expect(printedLines(t, 58)).toBeLessThanOrEqual(NAME_LINES);
    expect(texts.at(-1)!.text).toBe(designText);
  });
});
