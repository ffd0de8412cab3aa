// The items, shop and printers the label tests print with.
import type { LabelContext, LabelItem } from "../../src/labels/labelDesign";
import type { PrinterPref } from "../../src/printing/printerPrefs";

export const CTX: LabelContext = { shopName: "Adaeze Stores", currencySymbol: "₦", date: new Date("2026-12-14T09:30:00Z") };

export const ON_SALE: LabelItem = { name: "Peak Milk 400g", variant: "Tin", price: 2000, barcode: " 6154000110223 ", sale: { was: 2500, percentOff: 20, endsAt: "2026-12-31T12:00:00Z" } };
export const PLAIN: LabelItem = { name: "Sugar cubes", price: 850.5, barcode: "12345678" };

export const printer = (paperMm: 58 | 80, labelOffsetMm?: number): PrinterPref => ({
  target: { kind: "network", address: "127.0.0.1:9100" },
  label: "Counter printer",
  paperMm,
  ...(labelOffsetMm === undefined ? {} : { labelOffsetMm }),
});
