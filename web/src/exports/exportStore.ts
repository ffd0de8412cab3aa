// The export sheet: one run at a time per window, from the period (for kinds that take one) through
// the backend's preview and the choice of format to the job, polled until its file is ready, and the
// file's delivery. Page thread only. Every open, close and reset starts a new run; an answer that
// arrives for an older run changes nothing, so a job still running on the server is simply no longer
// followed once the sheet is closed.
import { create } from "zustand";
import { ApiError } from "../api/errors";
import { log } from "../log";
import { invoke, isDesktop } from "../native/bridge";
import { LagosDays } from "../periods/lagosDays";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { EXPORT_POLL_LIMIT_MS, EXPORT_POLL_MS, hasExportPeriod, type ExportResource } from "./exportKinds";
import {
  Months, ledgerParams, pickLedgerDay as pickDay, rangeParams, rangePreset, shiftLedgerMonth as shiftMonth,
  shiftRange as shiftEnd, type LedgerSpan, type RangePreset,
} from "./exportPeriods";
import { ExportErrors, EXPORT_TEXT, startingFormat, type ExportFormat, type ExportJob, type ExportPreview } from "./exportTexts";
import { ExportsApi, type ExportsPort } from "./exportsApi";

export type ExportPhase = "closed" | "period" | "previewing" | "choosing" | "making" | "ready" | "failed";

export interface ExportState {
  phase: ExportPhase;
  resource: ExportResource | null;
  title: string;
  filters: Record<string, string>;
  preview: ExportPreview | null;
  format: ExportFormat;
  job: ExportJob | null;
  error: string | null;
  errorCode: string | null;
  delivering: boolean;
  ledgerMonth: string;
  ledgerSpan: LedgerSpan;
  ledgerFromDay: number;
  ledgerToDay: number;
  rangeFrom: string;
  rangeTo: string;
  runId: number;
}

export const EXPORT_STORE_INITIAL_STATE: ExportState = {
  phase: "closed",
  resource: null,
  title: "",
  filters: {},
  preview: null,
  format: "pdf",
  job: null,
  error: null,
  errorCode: null,
  delivering: false,
  ledgerMonth: "",
  ledgerSpan: "month",
  ledgerFromDay: 1,
  ledgerToDay: 31,
  rangeFrom: "",
  rangeTo: "",
  runId: 0,
};

export const useExportStore = create<ExportState>(() => ({ ...EXPORT_STORE_INITIAL_STATE }));

/** What the sheet reaches outside itself; tests give their own clock and backend. */
export interface ExportPorts {
  api: ExportsPort;
  shopId(): string | null;
  now(): number;
  sleep(ms: number): Promise<void>;
  /** Today on the shop's clock, "yyyy-mm-dd". */
  today(): string;
  desktop(): boolean;
  /** Opens an address in the system browser (desktop runtime). */
  openInBrowser(url: string): Promise<unknown>;
  /** Follows a link in this browser. */
  follow(url: string): void;
  share(file: File): Promise<void>;
  canShare(): boolean;
  toast(text: string, tone: "info" | "error"): void;
}

let shopOf: () => string | null = () => null;

const realPorts = (): ExportPorts => ({
  api: ExportsApi,
  shopId: () => shopOf(),
  now: () => Date.now(),
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  today: () => LagosDays.today(),
  desktop: isDesktop,
  openInBrowser: (url) => invoke("plugin:opener|open_url", { url }),
  follow: (url) => {
    const a = document.createElement("a");
    a.href = url;
    a.rel = "noopener";
    a.click();
  },
  share: (file) => navigator.share({ files: [file], title: file.name }),
  canShare: () => typeof navigator !== "undefined" && typeof navigator.canShare === "function" && navigator.canShare({ files: [new File([""], "x.csv", { type: "text/csv" })] }),
  toast: (text, tone) => showToast(text, tone),
});

let ports: ExportPorts = realPorts();

const get = () => useExportStore.getState();
const set = (patch: Partial<ExportState>) => useExportStore.setState(patch);
/** Runs `patch` only while run `runId` is the current one. */
const setIf = (runId: number, patch: Partial<ExportState>) => {
  if (get().runId !== runId) return false;
  set(patch);
  return true;
};

function withoutEmpty(filters: Record<string, unknown>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(filters)) if (v !== null && v !== undefined && v !== "") out[k] = String(v);
  return out;
}

/** The screen's filters plus the period's parameters. */
function requestFilters(s: ExportState): Record<string, string> {
  const period = hasExportPeriod(s.resource);
  const today = ports.today();
  if (period === "days")
    return { ...s.filters, ...ledgerParams({ month: s.ledgerMonth, span: s.ledgerSpan, fromDay: s.ledgerFromDay, toDay: s.ledgerToDay }, today) };
  if (period === "months") return { ...s.filters, ...rangeParams({ from: s.rangeFrom, to: s.rangeTo }, s.resource === "tax_report") };
  return s.filters;
}

const same = (a: Record<string, string>, b: Record<string, string>) => JSON.stringify(Object.entries(a).sort()) === JSON.stringify(Object.entries(b).sort());

function fail(runId: number, error: unknown): void {
  if (get().runId !== runId) return;
  log.warn("Export failed", error);
  setIf(runId, { phase: "failed", error: ExportErrors.message(error), errorCode: ApiError.codeOf(error) });
}

function shop(): string {
  const id = ports.shopId();
  if (!id) throw new ApiError("Shop ID is required", "SHOP_ID_REQUIRED", 0, null);
  return id;
}

async function preview(keep = false): Promise<void> {
  const s = get();
  const runId = s.runId;
  const filters = requestFilters(s);
  if (!keep) set({ phase: "previewing", preview: null, error: null, errorCode: null });
  try {
    const answer = await ports.api.preview(shop(), s.resource ?? "", filters);
    const now = get();
    // An answer for other filters (an option switched again meanwhile) is not this preview.
    if (now.runId !== runId || !same(requestFilters(now), filters)) return;
    set({
      phase: "choosing",
      preview: answer,
      title: answer.title || now.title,
      format: keep && answer[now.format]?.available ? now.format : startingFormat(answer),
    });
  } catch (e) {
    if (same(requestFilters(get()), filters)) fail(runId, e);
  }
}

async function make(): Promise<void> {
  const s = get();
  const runId = s.runId;
  const format = s.format;
  set({ phase: "making", job: null, error: null, errorCode: null });
  try {
    const shopId = shop();
    const started = ports.now();
    let job = await ports.api.create(shopId, s.resource ?? "", format, requestFilters(s));
    while (job.status === "queued" || job.status === "running") {
      if (get().runId !== runId) return;
      if (ports.now() - started >= EXPORT_POLL_LIMIT_MS) throw new Error("The export took too long");
      set({ job });
      await ports.sleep(EXPORT_POLL_MS);
      if (get().runId !== runId) return;
      job = await ports.api.status(shopId, job.id);
    }
    if (job.status === "failed") setIf(runId, { phase: "failed", job, error: job.error || EXPORT_TEXT.failed, errorCode: null });
    else setIf(runId, { phase: "ready", job });
  } catch (e) {
    fail(runId, e);
  }
}

/** The job again, for a fresh address and name. */
async function freshLink(): Promise<{ url: string; filename: string }> {
  const job = get().job;
  if (!job) throw new Error("No export to deliver");
  const again = await ports.api.status(shop(), job.id);
  if (!again.url || !again.filename) throw new Error("The export has no file");
  return { url: again.url, filename: again.filename };
}

async function deliver(what: "download" | "share"): Promise<void> {
  if (get().delivering) return;
  const runId = get().runId;
  set({ delivering: true });
  try {
    const { url, filename } = await freshLink();
    if (what === "share") {
      const answer = await fetch(url);
      if (!answer.ok) throw new Error(`The file answered ${answer.status}`);
      const type = get().format === "pdf" ? "application/pdf" : "text/csv";
      await ports.share(new File([await answer.blob()], filename, { type }));
    } else if (ports.desktop()) {
      await ports.openInBrowser(url);
      ports.toast(EXPORT_TEXT.opening, "info");
    } else {
      ports.follow(url);
    }
  } catch (e) {
    // A share the person cancelled is no failure.
    if (!(what === "share" && (e as { name?: unknown } | null)?.name === "AbortError")) {
      log.warn("Export delivery failed", e);
      ports.toast(what === "share" ? EXPORT_TEXT.shareFailed : EXPORT_TEXT.downloadFailed, "error");
    }
  } finally {
    setIf(runId, { delivering: false });
  }
}

const nextRun = () => get().runId + 1;

export const ExportFlow = {
  /** Where the sheet finds the shop; set once by the dashboard. */
  setShopSource(fn: () => string | null): void {
    shopOf = fn;
  },
  /** Tests only: the sheet's clock, backend and outside world. */
  setPortsForTests(p: Partial<ExportPorts> | null): void {
    ports = p ? { ...realPorts(), ...p } : realPorts();
  },

  open(resource: ExportResource, title: string, filters: Record<string, unknown> = {}): Promise<void> {
    const today = ports.today();
    const thisMonth = Months.of(today);
    const clean = withoutEmpty(filters);
    set({ ...EXPORT_STORE_INITIAL_STATE, runId: nextRun(), resource, title, filters: clean });
    const period = hasExportPeriod(resource);
    if (period === "days") {
      set({ phase: "period", ledgerMonth: thisMonth, ledgerSpan: "month", ledgerFromDay: 1, ledgerToDay: 31 });
      return Promise.resolve();
    }
    if (period === "months") {
      const y = Number(clean.year);
      const m = Number(clean.month);
      const given = Number.isInteger(y) && y > 0 && Number.isInteger(m) && m >= 1 && m <= 12 ? `${y}-${String(m).padStart(2, "0")}` : thisMonth;
      set({ phase: "period", rangeFrom: given, rangeTo: given });
      return Promise.resolve();
    }
    return preview();
  },

  close(): void {
    set({ ...EXPORT_STORE_INITIAL_STATE, runId: nextRun() });
  },

  shiftLedgerMonth(by: -1 | 1): void {
    const month = shiftMonth(get().ledgerMonth, by, ports.today());
    if (month) set({ ledgerMonth: month });
  },
  setLedgerSpan(span: LedgerSpan): void {
    set({ ledgerSpan: span });
  },
  setLedgerDays(fromDay: number, toDay: number): void {
    set({ ledgerSpan: "custom", ledgerFromDay: fromDay, ledgerToDay: toDay });
  },
  pickLedgerDay(day: number): void {
    const s = get();
    const p = pickDay({ month: s.ledgerMonth, span: s.ledgerSpan, fromDay: s.ledgerFromDay, toDay: s.ledgerToDay }, day);
    set({ ledgerSpan: p.span, ledgerFromDay: p.fromDay, ledgerToDay: p.toDay });
  },

  shiftRange(end: "from" | "to", by: -1 | 1): boolean {
    const s = get();
    const r = shiftEnd({ from: s.rangeFrom, to: s.rangeTo }, end, by, ports.today());
    if (r) set({ rangeFrom: r.from, rangeTo: r.to });
    return r !== null;
  },
  setRangePreset(preset: RangePreset): void {
    const r = rangePreset(preset, ports.today());
    set({ rangeFrom: r.from, rangeTo: r.to });
  },

  /** "Change period": back to the period of a kind that has one. */
  editPeriod(): void {
    if (hasExportPeriod(get().resource)) set({ phase: "period" });
  },

  /** Switches an option, stored in the filters as text, and previews again on the same format. */
  setOption(key: string, on: boolean): Promise<void> {
    set({ filters: { ...get().filters, [key]: String(on) } });
    return preview(true);
  },

  preview: (): Promise<void> => preview(),
  choose(format: ExportFormat): void {
    set({ format });
  },
  make,
  /** "Try again": makes again when a preview exists, else previews again. */
  retry(): Promise<void> {
    return get().preview ? make() : preview();
  },
  freshLink,
  download: () => deliver("download"),
  share: () => deliver("share"),
  canShare: () => !ports.desktop() && ports.canShare(),
  setDelivering(on: boolean): void {
    set({ delivering: on });
  },
  today: () => ports.today(),
};

registerStoreReset(() => ExportFlow.close());
