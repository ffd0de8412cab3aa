// What the receipt dialog's Thermal tab puts on the page in each printer state.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { expect, it } from "vitest";
import type { ThermalPrintState } from "../../src/printing/receiptPrintActions";
import { ThermalTabView } from "../../src/printing/receiptPrintThermalTab";

const text = (html: string) =>
  html
    .replace(/<[^>]*>/g, "|")
    .split("|")
    .map((t) => t.trim())
    .filter((t) => t !== "")
    .join(" | ");

const noop = () => {};
const IDLE: ThermalPrintState = { printer: null, loading: false, printing: false, error: null };
const BLE = { target: { kind: "ble" as const, id: "AA" }, label: "Bluetooth printer", paperMm: 58 as const };

it.each<[string, Partial<ThermalPrintState>, string]>([
  ["loading", { loading: true }, "Finding your printer"],
  ["no printer", {}, "No receipt printer is set up on this till. | Set up printer"],
  ["a printer", { printer: BLE }, "Bluetooth printer | Bluetooth · 58mm | Change | Print"],
  [
    "a printer after a failure",
    { printer: { ...BLE, target: { kind: "network", address: "10.0.0.9" }, label: "10.0.0.9", paperMm: 80 }, error: { message: "The printer is out of paper.", suggestNetwork: false } },
    "10.0.0.9 | Network · 80mm | Change | The printer is out of paper. | Print",
  ],
])("%s", (_, over, shown) => {
  expect(text(renderToStaticMarkup(createElement(ThermalTabView, { state: { ...IDLE, ...over }, onPrint: noop, onSetUp: noop })))).toBe(shown);
});
