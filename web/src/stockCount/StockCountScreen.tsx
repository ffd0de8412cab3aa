// The `stockCount` section: pick a location, count line by line (Enter moves to the next uncounted
// line), scan a code to jump to its line, and save the differences to the server.
import { useEffect, useMemo, useState } from "react";
import { useStartupStore } from "../app/startupStore";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { dialogOver, listenForScans } from "../selling/cartScan";
import { NumberBoxScans } from "../selling/numberBoxScans";
import { problemText } from "./stockCountFlows";
import {
  countAsTyped, countRefusal, differenceText, movedSinceCounted, movedText, summarise, summaryText, typedCounts, STOCK_COUNT_TEXTS, STOCK_COUNT_VIEWS, visibleLines,
  type CountLine, type StockCountView,
} from "./stockCountRules";
import { StockCountActions, useStockCountStore } from "./stockCountStore";
import "./stockCount.css";
import { sectionTitle } from "../app/navigation";
import { NO_FIGURE } from "../ui/typedNumbers";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { WsClient } from "../sync/wsClient";
import { isWebRuntime } from "../db/repo/conventions";

const PAGE = 50;
// What the sheet is read from: stock, the lines and their codes and pictures, and the reasons a short count is filed under.
const SHEET_TABLE_NAMES = ["stock_ledger", "stock_balance_lc", "inventory", "item_options", "item_barcodes", "product_assets", "removed_item_categories"];
const readAgain = () => StockCountActions.refresh();
const SHEET_TABLES = Object.fromEntries(SHEET_TABLE_NAMES.map((t) => [t, readAgain]));
const VIEW_LABELS: Record<StockCountView, string> = { todo: "To count", counted: "Counted", all: "All" };

/** A line's count box: the text stays as typed; one that does not read as a count says why beneath it. */
function CountField({ line, visibleKeys }: { line: CountLine; visibleKeys: readonly string[] }) {
  const count = useStockCountStore((s) => s.flows?.counts[line.key]);
  const draft = useStockCountStore((s) => s.drafts[line.key]);
  const focused = useStockCountStore((s) => s.focus === line.key);
  const text = draft ?? (count ? String(count.counted) : "");
  const refusal = countRefusal(text);
  const label = `Count of ${line.name}${line.variantName ? ` ${line.variantName}` : ""}`;
  return (
    <>
      <input
        className="stock-count-input"
        inputMode="numeric"
        aria-label={label}
        aria-invalid={refusal ? true : undefined}
        data-key={line.key}
        value={text}
        autoFocus={focused}
        ref={(el) => {
          if (el && focused && document.activeElement !== el) el.focus();
        }}
        onFocus={() => StockCountActions.focus(line.key)}
        onChange={(e) => (NumberBoxScans.isPutBack(e) ? StockCountActions.putBack : StockCountActions.type)(line.key, e.target.value)}
        onBlur={() => {
          // The focused line takes the focus whenever the lines are drawn again: one the person left
          // (for the search, a view) holds it no more, or the keys they type next would come back here.
          if (useStockCountStore.getState().focus === line.key) StockCountActions.focus(null);
          StockCountActions.leave(line.key);
        }}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          StockCountActions.commit(line.key, visibleKeys);
        }}
      />
      {refusal ? <small className="stock-count-refusal" role="alert">{refusal}</small> : null}
    </>
  );
}

function ExpiryQuestion({ lines }: { lines: CountLine[] }) {
  const [days, setDays] = useState<Record<string, string>>({});
  return (
    <Dialog
      title={STOCK_COUNT_TEXTS.expiryQuestion}
      onDismiss={() => StockCountActions.closeQuestion()}
      actions={
        <>
          <Button variant="secondary" onClick={() => StockCountActions.closeQuestion()}>Cancel</Button>
          <Button onClick={() => void StockCountActions.confirmExpiries(days)}>Save</Button>
        </>
      }
    >
      <p className="muted">Leave a date blank to use the soonest one on the shelf.</p>
      <ul className="stock-count-expiries">
        {lines.map((l) => (
          <li key={l.key}>
            <span>{l.name}{l.variantName ? ` · ${l.variantName}` : ""}</span>
            <input type="date" aria-label={`Expiry of ${l.name}`} value={days[l.key] ?? ""} onChange={(e) => setDays((d) => ({ ...d, [l.key]: e.target.value }))} />
          </li>
        ))}
      </ul>
    </Dialog>
  );
}

function ReasonQuestion() {
  const categories = useStockCountStore((s) => s.flows?.categories ?? []);
  return (
    <Dialog
      title={STOCK_COUNT_TEXTS.reasonQuestion}
      onDismiss={() => StockCountActions.closeQuestion()}
      actions={<Button variant="secondary" onClick={() => StockCountActions.closeQuestion()}>Cancel</Button>}
    >
      {categories.length === 0 ? (
        <p>{STOCK_COUNT_TEXTS.noReasons}</p>
      ) : (
        <div className="stock-count-reasons">
          {categories.map((c) => (
            <Button key={c.id} variant="secondary" onClick={() => void StockCountActions.pickReason(c.id)}>{c.name}</Button>
          ))}
        </div>
      )}
    </Dialog>
  );
}

/** A line's difference as its box stands: from the count typed while it reads, none while it is refused or emptied. */
function LineState({ line }: { line: CountLine }) {
  const flows = useStockCountStore((s) => s.flows);
  const draft = useStockCountStore((s) => s.drafts[line.key]);
  useStockCountStore((s) => s.version);
  const problem = flows?.problems.get(line.key);
  if (problem) return <span className="stock-count-problem">{problemText(problem)}</span>;
  const taken = flows?.counts[line.key];
  const count = countAsTyped(taken, draft, flows?.seenFor(line.key) ?? line.systemQty);
  if (!count) return <span className="muted">{NO_FIGURE}</span>;
  if (count === taken && flows?.saved.has(line.key)) return <span className="stock-count-saved">Saved</span>;
  const text = differenceText(count);
  return <span className={count.counted === count.seen ? "muted" : count.counted < count.seen ? "stock-count-short" : "stock-count-over"}>{text}</span>;
}

/**
 * A line's record, and beside it how far it moved since the line's count was taken (a sale, a delivery),
 * when it did: the count's difference is measured against the record as it stood then.
 */
function OnRecord({ line }: { line: CountLine }) {
  const flows = useStockCountStore((s) => s.flows);
  const draft = useStockCountStore((s) => s.drafts[line.key]);
  useStockCountStore((s) => s.version);
  const taken = flows?.counts[line.key];
  const count = countAsTyped(taken, draft, flows?.seenFor(line.key) ?? line.systemQty);
  const moved = count ? movedSinceCounted(count, count === taken && !!flows?.saved.has(line.key), line.systemQty) : 0;
  return (
    <>
      <span className="stock-count-record">{line.systemQty}</span>
      {moved !== 0 ? <small className="muted stock-count-moved">{movedText(moved)}</small> : null}
    </>
  );
}

export function StockCountScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const locations = useStartupStore((s) => s.data?.locations ?? []);
  const selected = useStartupStore((s) => s.selectedLocationId);
  const [locationId, setLocationId] = useState<string | null>(selected ?? locations[0]?.id ?? null);
  const s = useStockCountStore();
  const [page, setPage] = useState(0);

  useEffect(() => {
    if (!locationId && (selected || locations[0])) setLocationId(selected ?? locations[0]!.id);
  }, [selected, locations.length]);
  useEffect(() => {
    if (shopId && locationId) void StockCountActions.open(shopId, locationId);
  }, [shopId, locationId]);
  // Sales, deliveries, transfers, other tills' changes and new codes, here or through sync: the sheet
  // follows them while it is open, as the record each new count is measured against.
  useLocalDbRefresh(SHEET_TABLES);
  useEffect(() => {
    // A browser has no till database: the server's frames for the shop say what changed.
    if (!isWebRuntime() || !shopId) return;
    const offs = [...SHEET_TABLE_NAMES.map((t) => WsClient.on(t, (e) => e.shop_id === shopId && void readAgain())), WsClient.onResync(() => void readAgain())];
    return () => offs.forEach((off) => off());
  }, [shopId]);
  // A code scanned into a count box finds its line, as from the search box; it is never a count. So
  // does one scanned while a button or nothing has the focus: its Enter never presses the button
  // ("Save counts", a view) a click left focused. One scanned into the search box finds its line and
  // is taken out of the box, found or not, so the next one is not added to it; keys with no Enter
  // stay typed there, as a person's quick keys search, and a person's Enter finds what they typed.
  useEffect(() => {
    const find = (_code: string, raw: string) => {
      const r = StockCountActions.scan(raw);
      if ("say" in r) showToast(r.say, r.tone);
      return true;
    };
    const offBoxes = NumberBoxScans.take(find);
    const offScans = listenForScans(
      (code, how) => {
        if (dialogOver() || (how.fromField && !how.byEnter)) return;
        if (how.fromField) StockCountActions.setSearch("");
        // A shared code's scan then lists its lines by the code.
        find(code, how.raw);
      },
      { fieldsTakeScans: false },
    );
    return () => {
      offScans();
      offBoxes();
    };
  }, []);

  const flows = s.flows;
  const visible = useMemo(() => (flows ? visibleLines(flows.lines, flows.counts, s.view, s.search, s.sticky) : []), [flows, s.version, s.view, s.search, s.sticky]);
  const visibleKeys = useMemo(() => visible.map((l) => l.key), [visible]);
  // The summary stands on the boxes as typed; while one holds a count that does not read, it gives no figures.
  const typed = useMemo(() => (flows ? typedCounts(flows.counts, flows.saved, s.drafts, (key) => flows.seenFor(key)) : null), [flows, s.version, s.drafts]);
  const summary = useMemo(() => (typed && flows ? summarise(typed.counts, typed.saved, flows.unsettled()) : null), [typed, flows]);

  // A new view or search starts at its first page, unless the focused line (a scan's) is further on.
  useEffect(() => setPage(0), [s.view, s.search]);
  useEffect(() => {
    if (!s.focus) return;
    const at = visibleKeys.indexOf(s.focus);
    if (at >= 0) setPage(Math.floor(at / PAGE));
  }, [s.focus, visibleKeys]);

  if (!shopId) return null;
  const pages = Math.max(1, Math.ceil(visible.length / PAGE));
  const shown = visible.slice(page * PAGE, page * PAGE + PAGE);
  const overLines = flows ? flows.questions().over : [];

  return (
    <main className="screen stock-count-screen" data-page={sectionTitle("stockCount")}>
      <header className="stock-count-head">
        <h1>{sectionTitle("stockCount")}</h1>
        <select aria-label="Location" value={locationId ?? ""} onChange={(e) => setLocationId(e.target.value || null)}>
          {locations.map((l) => (
            <option key={l.id} value={l.id}>{l.name}</option>
          ))}
        </select>
        <input
          type="search"
          placeholder="Search or scan a barcode"
          aria-label="Search or scan"
          data-takes-scans
          value={s.search}
          onChange={(e) => StockCountActions.setSearch(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            // Enter after a name only searches; a code several lines hold says so as a scan does.
            const r = StockCountActions.scan(s.search);
            if ("say" in r && r.tone === "info") showToast(r.say, r.tone);
          }}
        />
        <div className="stock-count-views" role="tablist">
          {STOCK_COUNT_VIEWS.map((v) => (
            <button key={v} type="button" role="tab" aria-selected={s.view === v} onClick={() => StockCountActions.setView(v)}>{VIEW_LABELS[v]}</button>
          ))}
        </div>
        <Button busy={s.saving} disabled={s.saving || s.status !== "ready"} onClick={() => void StockCountActions.save()}>Save counts</Button>
      </header>

      {typed && typed.refused > 0 ? (
        <p className="stock-count-summary" aria-label="Count summary">
          {NO_FIGURE}
        </p>
      ) : summary ? (
        <p className="stock-count-summary" aria-label="Count summary">
          {summaryText(summary)}
          {summary.short > 0 ? ` · ${summary.short} short` : ""}
          {summary.over > 0 ? ` · ${summary.over} over` : ""}
          {summary.saved > 0 ? ` · ${summary.saved} saved` : ""}
        </p>
      ) : null}
      {s.outcome ? <p className={`stock-count-outcome stock-count-outcome-${s.outcome.kind}`} role="status">{s.outcome.text}</p> : null}

      {s.status === "loading" ? <p className="muted">Loading…</p> : null}
      {s.status === "failed" ? (
        <div className="stock-count-failed">
          <p>{STOCK_COUNT_TEXTS.loadFailed}</p>
          <Button variant="secondary" onClick={() => shopId && locationId && void StockCountActions.open(shopId, locationId, true)}>Try again</Button>
        </div>
      ) : null}

      {s.status === "ready" ? (
        <>
          <table className="stock-count-table">
            <thead>
              <tr>
                <th>Product</th>
                <th>Barcode</th>
                <th>On record</th>
                <th>Counted</th>
                <th>Difference</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((l) => (
                <tr key={l.key} data-key={l.key} aria-selected={s.focus === l.key}>
                  <td>{l.name}{l.variantName ? <span className="muted"> · {l.variantName}</span> : null}</td>
                  <td>{l.barcode ?? "—"}</td>
                  <td><OnRecord line={l} /></td>
                  <td><CountField line={l} visibleKeys={visibleKeys} /></td>
                  <td><LineState line={l} /></td>
                </tr>
              ))}
            </tbody>
          </table>
          {visible.length === 0 ? <p className="muted">{s.view === "todo" && !s.search ? "Every line is counted." : "No products match."}</p> : null}
          {pages > 1 ? (
            <div className="stock-count-pages">
              <Button variant="secondary" disabled={page <= 0} onClick={() => setPage((p) => p - 1)}>Previous</Button>
              <span>Page {page + 1} of {pages}</span>
              <Button variant="secondary" disabled={page >= pages - 1} onClick={() => setPage((p) => p + 1)}>Next</Button>
            </div>
          ) : null}
        </>
      ) : null}

      {s.question?.kind === "expiry" ? <ExpiryQuestion lines={overLines} /> : null}
      {s.question?.kind === "reason" ? <ReasonQuestion /> : null}
    </main>
  );
}
