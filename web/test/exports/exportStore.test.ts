// The export sheet's runs against a scripted backend and a fake clock: no test waits for real time.
import { beforeEach, describe, expect, it } from "vitest";
import { ApiError } from "../../src/api/errors";
import { EXPORT_POLL_LIMIT_MS, EXPORT_POLL_MS } from "../../src/exports/exportKinds";
import { ledgerCalendar, ledgerLine, ledgerParams, rangeLabel, rangeNote, rangeParams, shiftRange } from "../../src/exports/exportPeriods";
import { ExportFlow, useExportStore } from "../../src/exports/exportStore";
import { ExportErrors, canMake, quotaLine, readyRows, rowsText, sizeText, type ExportJob, type ExportPreview } from "../../src/exports/exportTexts";

const preview = (over: Partial<ExportPreview> = {}): ExportPreview => ({
  title: "Sales",
  filters: [],
  options: [],
  rows: 40,
  pdf: { available: true, rows: 40, limited: false, bytes: 2048 },
  csv: { available: true, rows: 40, limited: false, bytes: 1024 },
  quota: { pdf: { day_used: 1, day_limit: 5, week_used: 2, week_limit: 20 } },
  ...over,
});

interface Script {
  previews: Array<(filters: Record<string, string>) => Promise<ExportPreview>>;
  jobs: ExportJob[]; // the create answer, then each status answer in turn (the last repeats)
  calls: string[];
  opened: string[];
  toasts: string[];
  clock: number;
}

let s: Script;

function install(today = "2025-03-10") {
  s = { previews: [], jobs: [], calls: [], opened: [], toasts: [], clock: 0 };
  let status = 0;
  ExportFlow.setPortsForTests({
    shopId: () => "shop-1",
    today: () => today,
    now: () => s.clock,
    sleep: async (ms) => void (s.calls.push(`sleep ${ms}`), (s.clock += ms)),
    desktop: () => true,
    openInBrowser: async (url) => void s.opened.push(url),
    toast: (t) => void s.toasts.push(t),
    api: {
      preview: (_shop, resource, filters) => {
        s.calls.push(`preview ${resource} ${JSON.stringify(filters)}`);
        const next = s.previews.shift();
        return next ? next(filters) : Promise.resolve(preview());
      },
      create: async (_shop, resource, format) => {
        s.calls.push(`create ${resource} ${format}`);
        status = 1;
        return s.jobs[0]!;
      },
      status: async (_shop, id) => {
        s.calls.push(`status ${id}`);
        return s.jobs[Math.min(status++, s.jobs.length - 1)]!;
      },
    },
  });
}

beforeEach(() => {
  install();
  ExportFlow.close();
});

const st = () => useExportStore.getState();

describe("a kind without a period", () => {
  it("previews at once, polls the job every 1.5 s until it is done, and hands the fresh address to the browser", async () => {
    s.jobs = [
      { id: "j1", status: "queued" },
      { id: "j1", status: "running", rows: 10 },
      { id: "j1", status: "done", rows: 1234, total_rows: 1234, filename: "sales.pdf", url: "https://files.test/a" },
      { id: "j1", status: "done", rows: 1234, filename: "sales.pdf", url: "https://files.test/fresh" },
    ];
    await ExportFlow.open("sales_log", "Sales", { search: "", location: "loc-1", page: null });
    expect(st()).toMatchObject({ phase: "choosing", format: "pdf", filters: { location: "loc-1" } });
    await ExportFlow.make();
    expect(st()).toMatchObject({ phase: "ready", job: { rows: 1234, url: "https://files.test/a" } });
    expect(readyRows(st().job!)).toBe("1,234 rows");
    expect(s.calls).toEqual([
      'preview sales_log {"location":"loc-1"}',
      "create sales_log pdf",
      `sleep ${EXPORT_POLL_MS}`,
      "status j1",
      `sleep ${EXPORT_POLL_MS}`,
      "status j1",
    ]);
    await ExportFlow.download();
    expect(s.opened).toEqual(["https://files.test/fresh"]);
    expect(s.toasts).toEqual(["Opening in your browser to save"]);
  });

  it("starts on CSV when the PDF cannot be made, and keeps the chosen format when an option previews again", async () => {
    s.previews.push(async () => preview({ pdf: { available: false, reason: "Too many rows", rows: 0, limited: false, bytes: 0 } }));
    await ExportFlow.open("products", "Products");
    expect(st().format).toBe("csv");
    ExportFlow.choose("csv");
    await ExportFlow.setOption("with_costs", true);
    expect(st()).toMatchObject({ phase: "choosing", format: "csv", filters: { with_costs: "true" } });
  });

  it("gives up after five minutes of a running job, and a failed job says why", async () => {
    s.jobs = [{ id: "j2", status: "running" }];
    await ExportFlow.open("customers", "Customers");
    await ExportFlow.make();
    expect(st()).toMatchObject({ phase: "failed", error: "Couldn't make the export. Try again." });
    expect(s.clock).toBe(EXPORT_POLL_LIMIT_MS);

    install();
    s.jobs = [{ id: "j3", status: "queued" }, { id: "j3", status: "failed", error: "The shop has no sales yet" }];
    await ExportFlow.open("customers", "Customers");
    await ExportFlow.make();
    expect(st()).toMatchObject({ phase: "failed", error: "The shop has no sales yet" });
  });

  it("stops following a job once the sheet is closed, and ignores an older run's preview", async () => {
    s.jobs = [{ id: "j4", status: "running" }];
    await ExportFlow.open("expenses", "Expenses");
    ExportFlow.setPortsForTests({ ...portsWithCloseOnSleep() });
    await ExportFlow.make();
    expect(st().phase).toBe("closed");
    expect(s.calls.filter((c) => c.startsWith("status"))).toEqual([]);

    install();
    let answerOld!: (p: ExportPreview) => void;
    s.previews.push(() => new Promise((r) => (answerOld = r)));
    const old = ExportFlow.open("transfers", "Transfers");
    await ExportFlow.open("expenses", "Expenses");
    answerOld(preview({ title: "Old run" }));
    await old;
    expect(st()).toMatchObject({ resource: "expenses", title: "Sales", phase: "choosing" });
  });
});

function portsWithCloseOnSleep() {
  const base = { ...s };
  return {
    shopId: () => "shop-1",
    today: () => "2025-03-10",
    now: () => base.clock,
    sleep: async () => ExportFlow.close(),
    api: {
      preview: async () => preview(),
      create: async () => ({ id: "j4", status: "running" }),
      status: async (_shop: string, id: string) => (s.calls.push(`status ${id}`), { id, status: "running" }),
    },
  };
}

describe("periods", () => {
  it("the stock ledger's days: the second half on the 10th is the 10th alone, and the day after ends the range", async () => {
    await ExportFlow.open("stock_ledger", "Stock ledger");
    expect(st()).toMatchObject({ phase: "period", ledgerMonth: "2025-03", ledgerSpan: "month" });
    ExportFlow.setLedgerSpan("second");
    const p = { month: "2025-03", span: st().ledgerSpan, fromDay: 1, toDay: 31 };
    expect(ledgerParams(p, "2025-03-10")).toEqual({ date_from: "2025-03-10", date_to: "2025-03-11" });
    expect(ledgerLine(p, "2025-03-10")).toBe("10 to 10 March · 1 day");
    ExportFlow.shiftLedgerMonth(1); // not past this month
    expect(st().ledgerMonth).toBe("2025-03");
    ExportFlow.shiftLedgerMonth(-1);
    ExportFlow.pickLedgerDay(20);
    expect(ledgerLine({ month: "2025-02", span: st().ledgerSpan, fromDay: st().ledgerFromDay, toDay: st().ledgerToDay }, "2025-03-10")).toBe("Tap the last day");
    ExportFlow.pickLedgerDay(3);
    expect([st().ledgerFromDay, st().ledgerToDay]).toEqual([3, 20]);
    await ExportFlow.preview();
    expect(s.calls.at(-1)).toBe('preview stock_ledger {"date_from":"2025-02-03","date_to":"2025-02-21"}');
    // March 2025 begins on a Saturday: five blanks, days after today disabled.
    const cal = ledgerCalendar("2025-03", "2025-03-10");
    expect([cal.blanks, cal.days.length, cal.days[9]!.disabled, cal.days[10]!.disabled]).toEqual([5, 31, false, true]);
  });

  it.each([
    // [range, end moved, by, result]
    [{ from: "2024-04", to: "2025-03" }, "from", -1, { from: "2024-03", to: "2025-02" }],
    [{ from: "2025-01", to: "2025-03" }, "to", 1, null], // past this month
    [{ from: "2025-02", to: "2025-02" }, "from", 1, { from: "2025-03", to: "2025-03" }], // pulls the other end along
    [{ from: "2024-04", to: "2024-12" }, "to", -1, { from: "2024-04", to: "2024-11" }],
  ] as const)("moving %o's %s by %d gives %o", (range, end, by, result) => {
    expect(shiftRange(range, end, by, "2025-03-10")).toEqual(result);
  });

  it("the tax report starts on the month its screen shows and asks for months; other kinds for instants", async () => {
    await ExportFlow.open("tax_report", "Tax report", { year: 2024, month: 11 });
    expect([st().rangeFrom, st().rangeTo]).toEqual(["2024-11", "2024-11"]);
    ExportFlow.setRangePreset("year");
    const r = { from: st().rangeFrom, to: st().rangeTo };
    expect([rangeLabel(r), rangeLabel({ from: "2024-11", to: "2024-11" })]).toEqual(["Jan 2025 to Mar 2025", "November 2024"]);
    expect(rangeNote(r, true)).toBe("3 months · up to 12. The PDF lists up to 1,000 products a month; the CSV has them all.");
    await ExportFlow.preview();
    expect(s.calls.at(-1)).toBe('preview tax_report {"year":"2024","month":"11","from_month":"2025-01","to_month":"2025-03"}');
    expect(rangeParams({ from: "2024-12", to: "2025-01" }, false)).toEqual({
      start_date: "2024-11-30T23:00:00.000Z",
      end_date: "2025-01-31T23:00:00.000Z",
    });
  });
});

describe("texts", () => {
  it("quota lines block making at a daily or weekly limit", () => {
    const q = (day_used: number, week_used: number) => preview({ quota: { pdf: { day_used, day_limit: 5, week_used, week_limit: 20 } } });
    expect(quotaLine(q(5, 9), "pdf")).toEqual({ line: "Daily limit of 5 PDFs reached. More tomorrow.", blocked: true });
    expect(quotaLine(q(1, 20), "pdf")).toEqual({ line: "Weekly limit of 20 PDFs reached. More on Monday.", blocked: true });
    expect(quotaLine(q(2, 7), "pdf")).toEqual({ line: "2 of 5 PDFs today · 7 of 20 this week", blocked: false });
    expect(quotaLine(q(2, 7), "csv")).toEqual({ line: null, blocked: false });
    expect([canMake(q(5, 9), "pdf"), canMake(q(4, 9), "pdf"), canMake(preview({ csv: { available: false, rows: 0, limited: false, bytes: 0 } }), "csv")]).toEqual([false, true, false]);
  });

  it("sizes and rows", () => {
    expect([sizeText(100), sizeText(1536), sizeText(1_048_576), sizeText(5_500_000)]).toEqual(["About 1 KB", "About 2 KB", "About 1.0 MB", "About 5.2 MB"]);
    expect(rowsText({ available: true, rows: 1000, limited: true, bytes: 1 }, 4000)).toBe("First 1000 of 4000 rows");
    expect(rowsText({ available: true, rows: 1, limited: false, bytes: 1 }, 1)).toBe("1 row");
    expect(readyRows({ id: "j", status: "done", rows: 1000, total_rows: 25000 })).toBe("1,000 rows of 25,000");
  });

  it.each([
    ["export_limit_reached", "You've made 5 PDFs today", "You've made 5 PDFs today", false],
    ["bad_request", "bad request: month out of range", "month out of range", true],
    ["forbidden", "nope", "You don't have access to export this.", false],
    ["not_found", "nope", "You don't have access to export this.", true],
    ["internal", "boom", "Couldn't make the export. Try again.", true],
  ])("the code %s reads %j as %j", (code, said, shown, retry) => {
    const e = new ApiError(said, code, 400, null);
    expect(ExportErrors.message(e)).toBe(shown);
    expect(ExportErrors.retryable(code)).toBe(retry);
  });
});
