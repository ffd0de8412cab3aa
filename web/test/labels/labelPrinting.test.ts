// Label runs through the print host: fitting each document to the printer, the refusal of a roll
// wider than the head, the run's lead and tail, and where a run stops.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LABEL_PRESETS } from "../../src/labels/labelDesign";
import { LabelPrinting } from "../../src/labels/labelPrinting";
import { PrintHost } from "../../src/printing/printHost";
import { PrinterPrefs, setPrinterStorageForTests } from "../../src/printing/printerPrefs";
import { PrintFailure, PRINT_FAILURE_TEXT } from "../../src/printing/printFailure";
import { fakeHost, memoryStorage } from "../printing/fakes";
import { CTX, ON_SALE, PLAIN, printer } from "./labelFixtures";

const [PRICE, , , PACK] = LABEL_PRESETS as [typeof LABEL_PRESETS[0], unknown, unknown, typeof LABEL_PRESETS[0]];
let host: ReturnType<typeof fakeHost>;

const sent = () => (host.print as ReturnType<typeof vi.fn>).mock.calls.map(([, doc]) => JSON.parse(doc as string));

beforeEach(() => {
  setPrinterStorageForTests(memoryStorage());
  host = fakeHost();
  PrintHost.configure(host);
});
afterEach(() => {
  setPrinterStorageForTests(null);
  PrintHost.configure(null);
});

describe("LabelPrinting.print", () => {
  it("sends one document per entry in order, leading on the first only and tailing on the last only", async () => {
    PrinterPrefs.set(printer(58));
    await LabelPrinting.print({ template: PRICE, ctx: CTX, items: [{ item: ON_SALE, copies: 3 }, { item: PLAIN, copies: 1 }, { item: PLAIN, copies: 600 }] });
    expect(sent().map((d) => d.label)).toEqual([
      { heightMm: 30, copies: 3, cutEach: false, lead: true, tail: false },
      { heightMm: 30, copies: 1, cutEach: false, lead: false, tail: false },
      { heightMm: 30, copies: 500, cutEach: false, lead: false, tail: true },
    ]);
    expect((host.print as ReturnType<typeof vi.fn>).mock.calls[0]![0]).toEqual(printer(58).target);
  });

  it("places a 58 mm roll on an 80 mm head with the sticker offset, and refuses an 80 mm roll on a 58 mm head unsent", async () => {
    PrinterPrefs.set(printer(80, 12));
    await LabelPrinting.print({ template: PRICE, ctx: CTX, items: [{ item: PLAIN, copies: 1 }] });
    expect(sent()[0]).toMatchObject({ paperMm: 80, label: { widthMm: 58, offsetMm: 12, lead: true, tail: true } });

    PrinterPrefs.set(printer(58));
    const refused = await LabelPrinting.print({ template: PACK, ctx: CTX, items: [{ item: PLAIN, copies: 1 }] }).catch((e: unknown) => e);
    expect(refused).toBeInstanceOf(PrintFailure);
    expect(refused).toMatchObject({ code: "paper_too_wide", message: "This label is for an 80mm roll, but the printer takes 58mm. Pick 58mm in the label size." });
    expect(host.print).toHaveBeenCalledTimes(1);
  });

  it("stops at the first failure, the labels before it sent, the native error kept", async () => {
    PrinterPrefs.set(printer(58));
    let n = 0;
    host.print = vi.fn(async () => {
      if (++n === 2) throw { code: "paper_out", message: "The printer is out of paper." };
    });
    const items = [1, 2, 3].map(() => ({ item: PLAIN, copies: 1 }));
    const failure = await LabelPrinting.print({ template: PRICE, ctx: CTX, items }).catch((e: unknown) => e);
    expect(failure).toMatchObject({ code: "paper_out", message: "The printer is out of paper." });
    expect(host.print).toHaveBeenCalledTimes(2);
  });

  it("fails without a saved printer or without a print host, sending nothing", async () => {
    const run = { template: PRICE, ctx: CTX, items: [{ item: PLAIN, copies: 1 }] };
    await expect(LabelPrinting.print(run)).rejects.toMatchObject({ code: "no_printer", message: PRINT_FAILURE_TEXT.noPrinter });
    PrinterPrefs.set(printer(58));
    PrintHost.configure(null);
    await expect(LabelPrinting.testPrint(PRICE, CTX)).rejects.toMatchObject({ message: PRINT_FAILURE_TEXT.notOnThisDevice });
    expect(host.print).not.toHaveBeenCalled();
  });

  it("sends the test label leading and tailing, whatever kinds the host drives", async () => {
    PrinterPrefs.set({ ...printer(58), target: { kind: "ble", id: "AA:BB" } });
    host.kinds = ["network"];
    await LabelPrinting.testPrint(PRICE, CTX);
    expect(sent()[0].label).toEqual({ heightMm: 30, copies: 1, cutEach: false, lead: true, tail: true });
  });
});
