// What the export sheet says about a preview, a quota, a finished file and a failure. Pure.
import { ApiError } from "../api/errors";

export type ExportFormat = "pdf" | "csv";

export interface FormatPreview {
  available: boolean;
  reason?: string | null;
  rows: number;
  limited: boolean;
  bytes: number;
}

export interface FormatQuota {
  day_used: number;
  day_limit: number;
  week_used: number;
  week_limit: number;
}

export interface ExportPreview {
  title?: string | null;
  filters?: Array<{ label: string; value: string }>;
  options?: Array<{ key: string; label: string; hint?: string | null; on: boolean }>;
  rows: number;
  pdf: FormatPreview;
  csv: FormatPreview;
  quota?: Partial<Record<ExportFormat, FormatQuota>> | null;
}

export interface ExportJob {
  id: string;
  status: "queued" | "running" | "failed" | "done" | string;
  error?: string | null;
  rows?: number | null;
  total_rows?: number | null;
  filename?: string | null;
  url?: string | null;
}

export const EXPORT_TEXT = {
  checking: "Checking what's included",
  making: (f: ExportFormat) => `Making your ${f.toUpperCase()}`,
  keepsGoing: "You can close this. It keeps going.",
  noFilters: "None: everything is included",
  failed: "Couldn't make the export. Try again.",
  noAccess: "You don't have access to export this.",
  opening: "Opening in your browser to save",
  downloadFailed: "Couldn't download the file",
  shareFailed: "Couldn't share the file",
  limitedPdf: "The CSV has every row. Narrow the filters for a complete PDF.",
};

export const FORMAT_CARDS: Record<ExportFormat, { title: string; hint: string }> = {
  pdf: { title: "PDF", hint: "To read, print or send" },
  csv: { title: "CSV", hint: "Every row, for a spreadsheet" },
};

const grouped = (n: number) => new Intl.NumberFormat("en-US").format(n);
const rowsWord = (n: number) => (n === 1 ? "row" : "rows");

/** The format a fresh preview starts on: PDF when it can be made or CSV cannot. */
export const startingFormat = (p: ExportPreview): ExportFormat => (p.pdf.available || !p.csv.available ? "pdf" : "csv");

export function rowsText(f: FormatPreview, total: number): string {
  return f.limited ? `First ${f.rows} of ${total} rows` : `${f.rows} ${rowsWord(f.rows)}`;
}

export function sizeText(bytes: number): string {
  if (bytes < 1_048_576) return `About ${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `About ${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** The chosen format's quota line and whether it blocks making; no line without figures. */
export function quotaLine(p: ExportPreview | null, f: ExportFormat): { line: string | null; blocked: boolean } {
  const q = p?.quota?.[f];
  if (!q) return { line: null, blocked: false };
  const kind = `${f.toUpperCase()}s`;
  if (q.week_used >= q.week_limit) return { line: `Weekly limit of ${q.week_limit} ${kind} reached. More on Monday.`, blocked: true };
  if (q.day_used >= q.day_limit) return { line: `Daily limit of ${q.day_limit} ${kind} reached. More tomorrow.`, blocked: true };
  return { line: `${q.day_used} of ${q.day_limit} ${kind} today · ${q.week_used} of ${q.week_limit} this week`, blocked: false };
}

/** Whether "Make <format>" is offered. */
export const canMake = (p: ExportPreview | null, f: ExportFormat) => !!p?.[f].available && !quotaLine(p, f).blocked;

/** The ready file's rows: grouped digits, and " of " the total when the file holds fewer. */
export function readyRows(job: ExportJob): string {
  const rows = job.rows ?? 0;
  const total = job.total_rows ?? rows;
  return `${grouped(rows)} ${rowsWord(rows)}${total > rows ? ` of ${grouped(total)}` : ""}`;
}

const SAID_BY_BACKEND = new Set(["export_limit_reached", "export_in_progress", "export_too_large", "export_unavailable", "bad_request"]);

export const ExportErrors = {
  /** The failure's text for the sheet. */
  message(error: unknown): string {
    const code = ApiError.codeOf(error);
    if (code && SAID_BY_BACKEND.has(code)) {
      const said = error instanceof Error ? error.message.replace(/^bad request: /i, "") : "";
      return said || EXPORT_TEXT.failed;
    }
    if (code === "forbidden" || code === "not_found") return EXPORT_TEXT.noAccess;
    return EXPORT_TEXT.failed;
  },
  /** "Try again" is not offered after a limit or a refusal. */
  retryable: (code: string | null) => code !== "export_limit_reached" && code !== "forbidden",
};
