// The export sheet over the dashboard, and the "Export" button screens offer (shown only to people who
// may read reports and the records the kind holds). Page thread only; all state lives in the export store.
import { useEffect } from "react";
import { useShopStore } from "../identity/shopStore";
import { useResourceMasks } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { EXPORT_TITLES, hasExportPeriod, type ExportResource } from "./exportKinds";
import {
  LEDGER_SPANS, MONTH_RANGE_PRESETS, Months, choosingLastDay, ledgerCalendar, ledgerLine, rangeLabel, rangeNote,
} from "./exportPeriods";
import { exportNeeds, mayExport } from "./exportRights";
import { ExportFlow, useExportStore } from "./exportStore";
import {
  EXPORT_TEXT, ExportErrors, FORMAT_CARDS, canMake, quotaLine, readyRows, rowsText, sizeText, type ExportFormat,
} from "./exportTexts";
import "./exports.css";

/** Whether the person at the screen may make the kind; false until their rights are known. */
export function useMayExport(resource: ExportResource): boolean {
  const masks = useResourceMasks(exportNeeds(resource));
  return masks !== null && mayExport(resource, masks);
}

/** "Export" for a screen's list: opens the sheet for `resource` with the screen's filters. */
export function ExportButton({ resource, filters, title }: { resource: ExportResource; filters?: Record<string, unknown>; title?: string }) {
  if (!useMayExport(resource)) return null;
  return (
    <Button variant="secondary" onClick={() => void ExportFlow.open(resource, title ?? EXPORT_TITLES[resource], filters ?? {})}>
      Export
    </Button>
  );
}

function LedgerPeriod() {
  const s = useExportStore();
  const today = ExportFlow.today();
  const p = { month: s.ledgerMonth, span: s.ledgerSpan, fromDay: s.ledgerFromDay, toDay: s.ledgerToDay };
  const cal = ledgerCalendar(s.ledgerMonth, today);
  const atThisMonth = s.ledgerMonth === Months.of(today);
  return (
    <div className="export-period">
      <div className="export-month">
        <button type="button" aria-label="Previous month" onClick={() => ExportFlow.shiftLedgerMonth(-1)}>‹</button>
        <strong>{Months.name(s.ledgerMonth, "long")} {s.ledgerMonth.slice(0, 4)}</strong>
        <button type="button" aria-label="Next month" disabled={atThisMonth} onClick={() => ExportFlow.shiftLedgerMonth(1)}>›</button>
      </div>
      <div className="export-chips" role="radiogroup">
        {LEDGER_SPANS.map((o) => (
          <button key={o.id} type="button" role="radio" aria-checked={s.ledgerSpan === o.id} onClick={() => ExportFlow.setLedgerSpan(o.id)}>
            {o.label}
          </button>
        ))}
      </div>
      <div className="export-calendar">
        {["M", "T", "W", "T", "F", "S", "S"].map((d, i) => <span key={`h${i}`} className="export-weekday">{d}</span>)}
        {Array.from({ length: cal.blanks }, (_, i) => <span key={`b${i}`} />)}
        {cal.days.map((d) => {
          const inRange = s.ledgerSpan === "custom" && d.day >= s.ledgerFromDay && d.day <= s.ledgerToDay;
          return (
            <button key={d.day} type="button" disabled={d.disabled} aria-pressed={inRange} onClick={() => ExportFlow.pickLedgerDay(d.day)}>
              {d.day}
            </button>
          );
        })}
      </div>
      <p className={choosingLastDay(p) ? "export-note export-hint" : "export-note"}>{ledgerLine(p, today)}</p>
    </div>
  );
}

function MonthEnd({ end, label }: { end: "from" | "to"; label: string }) {
  const s = useExportStore();
  const month = end === "from" ? s.rangeFrom : s.rangeTo;
  return (
    <div className="export-month">
      <span>{label}</span>
      <button type="button" aria-label={`${label}: previous month`} onClick={() => ExportFlow.shiftRange(end, -1)}>‹</button>
      <strong>{Months.name(month, "short")} {month.slice(0, 4)}</strong>
      <button type="button" aria-label={`${label}: next month`} onClick={() => ExportFlow.shiftRange(end, 1)}>›</button>
    </div>
  );
}

function RangePeriod() {
  const s = useExportStore();
  const r = { from: s.rangeFrom, to: s.rangeTo };
  return (
    <div className="export-period">
      <div className="export-chips">
        {MONTH_RANGE_PRESETS.map((o) => (
          <button key={o.id} type="button" onClick={() => ExportFlow.setRangePreset(o.id)}>{o.label}</button>
        ))}
      </div>
      <MonthEnd end="from" label="From" />
      <MonthEnd end="to" label="To" />
      <p className="export-note"><strong>{rangeLabel(r)}</strong> · {rangeNote(r, s.resource === "tax_report")}</p>
    </div>
  );
}

function FormatCard({ format }: { format: ExportFormat }) {
  const s = useExportStore();
  const p = s.preview!;
  const f = p[format];
  const card = FORMAT_CARDS[format];
  return (
    <button type="button" className="export-format" role="radio" aria-checked={s.format === format} disabled={!f.available} onClick={() => ExportFlow.choose(format)}>
      <strong>{card.title}</strong>
      <span>{card.hint}</span>
      {f.available ? (
        <small>{rowsText(f, p.rows)} · {sizeText(f.bytes)}</small>
      ) : (
        <small>{f.reason ?? ""}</small>
      )}
    </button>
  );
}

function Choosing() {
  const s = useExportStore();
  const p = s.preview!;
  const quota = quotaLine(p, s.format);
  return (
    <div className="export-choose">
      <h3>Filters applied</h3>
      {p.filters && p.filters.length > 0 ? (
        <ul className="export-filters">{p.filters.map((f) => <li key={f.label}>{f.label}: {f.value}</li>)}</ul>
      ) : (
        <p className="export-note">{EXPORT_TEXT.noFilters}</p>
      )}
      {(p.options ?? []).map((o) => (
        <label key={o.key} className="export-option">
          <input type="checkbox" checked={o.on} onChange={(e) => void ExportFlow.setOption(o.key, e.target.checked)} />
          <span>{o.label}{o.hint ? <small>{o.hint}</small> : null}</span>
        </label>
      ))}
      <div className="export-formats" role="radiogroup" aria-label="Format">
        <FormatCard format="pdf" />
        <FormatCard format="csv" />
      </div>
      {s.format === "pdf" && p.pdf.limited ? <p className="export-note">{EXPORT_TEXT.limitedPdf}</p> : null}
      {quota.line ? <p className={quota.blocked ? "export-note export-warn" : "export-note"}>{quota.line}</p> : null}
    </div>
  );
}

/** The sheet itself; mounted once by the dashboard. */
export function ExportSheetHost() {
  const s = useExportStore();
  const shopId = useShopStore((x) => x.shopId);
  useEffect(() => ExportFlow.setShopSource(() => useShopStore.getState().shopId), []);
  useEffect(() => () => ExportFlow.close(), [shopId]);
  if (s.phase === "closed") return null;
  const close = () => ExportFlow.close();
  const period = hasExportPeriod(s.resource);
  let body: React.ReactNode = null;
  let actions: React.ReactNode = <Button variant="secondary" onClick={close}>Close</Button>;
  switch (s.phase) {
    case "period":
      body = period === "days" ? <LedgerPeriod /> : <RangePeriod />;
      actions = (
        <>
          <Button variant="secondary" onClick={close}>Close</Button>
          <Button disabled={period === "days" && choosingLastDay({ month: s.ledgerMonth, span: s.ledgerSpan, fromDay: s.ledgerFromDay, toDay: s.ledgerToDay })} onClick={() => void ExportFlow.preview()}>
            Continue
          </Button>
        </>
      );
      break;
    case "previewing":
      body = <p className="export-progress"><span className="ui-spinner" aria-hidden="true" /> {EXPORT_TEXT.checking}</p>;
      break;
    case "choosing":
      body = <Choosing />;
      actions = (
        <>
          {period ? <Button variant="secondary" onClick={() => ExportFlow.editPeriod()}>Change period</Button> : null}
          <Button variant="secondary" onClick={close}>Close</Button>
          {canMake(s.preview, s.format) ? <Button onClick={() => void ExportFlow.make()}>Make {s.format.toUpperCase()}</Button> : null}
        </>
      );
      break;
    case "making":
      body = (
        <div className="export-progress">
          <p><span className="ui-spinner" aria-hidden="true" /> {EXPORT_TEXT.making(s.format)}</p>
          <p className="export-note">{EXPORT_TEXT.keepsGoing}</p>
        </div>
      );
      break;
    case "ready":
      body = (
        <div className="export-ready">
          <strong>{s.job?.filename ?? ""}</strong>
          <span>{s.job ? readyRows(s.job) : ""}</span>
        </div>
      );
      actions = (
        <>
          <Button variant="secondary" onClick={close}>Done</Button>
          {ExportFlow.canShare() ? <Button variant="secondary" busy={s.delivering} onClick={() => void ExportFlow.share()}>Share</Button> : null}
          <Button busy={s.delivering} onClick={() => void ExportFlow.download()}>Download</Button>
        </>
      );
      break;
    case "failed":
      body = <p className="export-error" role="alert">{s.error}</p>;
      actions = (
        <>
          <Button variant="secondary" onClick={close}>Close</Button>
          {ExportErrors.retryable(s.errorCode) ? <Button onClick={() => void ExportFlow.retry()}>Try again</Button> : null}
        </>
      );
      break;
  }
  return (
    <Dialog title={`Export · ${s.title}`} onDismiss={close} actions={actions}>
      <div className="export-sheet" data-phase={s.phase}>{body}</div>
    </Dialog>
  );
}
