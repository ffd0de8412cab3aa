// The receipts the native print tests print end to end are written by this builder: a change to the
// document shows here first. PRINT_UPDATE_GOLDEN=1 rewrites them after an intended change.
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { PaperMm } from "../../src/printing/documentPrintBlocks";
import { buildReceiptDoc, DEFAULT_RECEIPT_CONFIG } from "../../src/printing/receiptPrintDoc";
import { sampleReceipt } from "./printFixtures";

const FIXTURES = resolve(__dirname, "../../../packages/print-core/tests/fixtures");

// Dates print in local time: pin the zone for the goldens, and give it back to the worker after.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "UTC";
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

export const LONG_NAME = "Extra long premium basmati rice, parboiled, family size sack with resealable zip";

it.each([58, 80] as PaperMm[])("the %s mm receipt fixture is what the builder makes", (paperMm) => {
  const base = sampleReceipt();
  const doc = buildReceiptDoc({
    receipt: { ...base, items: [...base.items, { name: LONG_NAME, quantity: 1, price: 9500, total: 9500 }] },
    config: { ...DEFAULT_RECEIPT_CONFIG, show_cashier_name: true, show_tax_per_line: true },
    logoBase64: readFileSync(resolve(FIXTURES, "logo.png")).toString("base64"),
    paperMm,
  });
  const text = JSON.stringify(doc, null, 1) + "\n";
  const path = resolve(FIXTURES, `web-receipt-${paperMm}.json`);
  if (process.env.PRINT_UPDATE_GOLDEN) writeFileSync(path, text);
  expect(readFileSync(path, "utf8")).toBe(text);
});
