// A product's stock views: "Stock history" (its ledger with the balance after each entry, this
// computer's unsent entries marked) and its batches, with "Add stock" and "Adjust batch".
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { useResourceMask } from "../staff/useStaffMask";
import { useSeesCosts } from "../staff/costRights";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { WindowedList } from "../ui/WindowedList";
import { AddStockDialog, type StockDialogScope } from "./AddStockDialog";
import { AdjustBatchDialog } from "./AdjustBatchDialog";
import { ExportButton } from "../exports/ExportSheet";
import { getStockChoices, StockDetailRepo, type StockAddFacts, type StockBatchFigures, type StockBatchRow, type StockLedgerEntry, type StockLedgerFigures } from "./stockDetailRepo";
import { BATCH_SOURCE_OPTIONS, BatchMath, qtyText, STOCK_LEDGER_REASONS_OPTIONS } from "./stockRules";
import { NO_STOCK_RIGHT_TEXT } from "./stockTexts";
import "./stock.css";
import { dateText } from "../ui/dateFormats";
import { PlainError } from "../api/errors";

const UPDATE = 4;
const reasonLabel = (r: string) => STOCK_LEDGER_REASONS_OPTIONS.find((o) => o.value === r)?.label ?? r;
const signed = (n: number) => (n > 0 ? `+${qtyText(n)}` : `−${qtyText(-n)}`);
const when = (iso: string) => {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? dateText(new Date(t), "en-GB", { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" }) : iso;
};

interface StockFilters {
  optionId: string | null;
  locationId: string | null;
  /** Batches with nothing left shown too. */
  usedUp: boolean;
  /** Of the history; empty: all reasons. */
  reason: string;
  /** Of the batches; empty: all sources. */
  source: string;
}

const NO_FILTERS: StockFilters = { optionId: null, locationId: null, usedUp: false, reason: "", source: "" };

const entryKey = (e: StockLedgerEntry) => e.id;
const batchKey = (b: StockBatchRow) => b.id;
// Rows' usual heights before they are measured, and the space between them (stock.css).
const STOCK_ROW_HEIGHT = 58;
const BATCH_ROW_HEIGHT = 72;
const STOCK_ROW_GAP = 6;

interface Loaded<R, F> {
  rows: R[];
  hasMore: boolean;
  figures: F | null;
}

function History({ rows }: { rows: StockLedgerEntry[] }) {
  if (rows.length === 0) {
    return (
      <div className="stock-empty">
        <strong>No stock movements</strong>
        <p>They show up once stock changes.</p>
      </div>
    );
  }
  return (
    <WindowedList
      own
      className="stock-list"
      label="Stock history"
      items={rows}
      itemKey={entryKey}
      itemHeight={STOCK_ROW_HEIGHT}
      gap={STOCK_ROW_GAP}
      renderItem={(e, attrs) => (
        <li key={e.id} {...attrs} data-entry-id={e.id}>
          <span className="stock-row-main">
            <strong>{reasonLabel(e.reason)}</strong>
            <span className={e.delta < 0 ? "stock-out" : "stock-in"}>{signed(e.delta)}</span>
            {e.balanceAfter !== null ? <span>{`→ ${qtyText(e.balanceAfter)}`}</span> : null}
          </span>
          <span className="stock-row-meta">
            {when(e.madeAt)}
            {e.userName ? ` · ${e.userName}` : ""}
            {e.locationName ? ` · ${e.locationName}` : ""}
            {e.unsent ? <span className="stock-tag">Not sent yet</span> : null}
            {e.syncedLate ? <span className="stock-tag">Synced late</span> : null}
          </span>
        </li>
      )}
    />
  );
}

function Batches({ rows, onAdjust, seesCosts }: { rows: StockBatchRow[]; onAdjust: ((b: StockBatchRow) => void) | null; seesCosts: boolean }) {
  if (rows.length === 0) {
    return (
      <div className="stock-empty">
        <strong>No stock yet</strong>
        <p>Add a batch when stock arrives. It's how Brenvik knows what you have and when it expires.</p>
      </div>
    );
  }
  return (
    <WindowedList
      own
      className="stock-list"
      label="Batches"
      items={rows}
      itemKey={batchKey}
      itemHeight={BATCH_ROW_HEIGHT}
      gap={STOCK_ROW_GAP}
      renderItem={(b, attrs) => (
        <li key={b.id} {...attrs} data-batch-id={b.id}>
          <span className="stock-row-main">
            <strong>{b.expiryDate ? `Expires ${b.expiryDate}` : "No expiry date"}</strong>
            <span>{`${qtyText(b.qtyRemaining)} left of ${qtyText(b.qtyInitial)}`}</span>
            {onAdjust ? <Button variant="quiet" onClick={() => onAdjust(b)}>Adjust</Button> : null}
          </span>
          <span className="stock-bar" aria-hidden="true"><span style={{ width: `${Math.round(BatchMath.fill(b.qtyRemaining, b.qtyInitial) * 100)}%` }} /></span>
          <span className="stock-row-meta">
            {[seesCosts ? (b.cost !== null ? Helpers.currencyFormat(b.cost) : "No cost") : null, b.locationName, b.reason].filter(Boolean).join(" · ")}
          </span>
        </li>
      )}
    />
  );
}

/** The stock views of one product, for the products screen's panel. */
export function ProductStock({ itemId }: { itemId: string }) {
  const shopId = useShopStore((s) => s.shopId);
  const mask = useResourceMask("inventory");
  const seesCosts = useSeesCosts();
  const [tab, setTab] = useState<"history" | "batches">("batches");
  const [page, setPage] = useState(1);
  const [tick, setTick] = useState(0);
  const [ledger, setLedger] = useState<Loaded<StockLedgerEntry, StockLedgerFigures> | null>(null);
  const [batches, setBatches] = useState<Loaded<StockBatchRow, StockBatchFigures> | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [adjusting, setAdjusting] = useState<StockBatchRow | null>(null);
  const [filters, setFilters] = useState<StockFilters>(NO_FILTERS);
  const [choices, setChoices] = useState<Pick<StockAddFacts, "variants" | "locations"> | null>(null);
  useEffect(() => {
    setFilters(NO_FILTERS);
    if (!shopId) return;
    getStockChoices(shopId, itemId).then(setChoices).catch(() => setChoices(null));
  }, [shopId, itemId]);
  useEffect(() => setPage(1), [itemId, tab, filters]);
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    const base = { shopId, itemId, optionId: filters.optionId, locationId: filters.locationId, page };
    const read =
      tab === "history"
        ? StockDetailRepo.getStockLedger({ ...base, reasons: filters.reason ? [filters.reason] : [] }).then((p) => live && setLedger({ rows: p.data, hasMore: p.has_more, figures: p.figures }))
        : StockDetailRepo.getStockBatches({ ...base, sources: filters.source ? [filters.source] : [], onlyRemaining: !filters.usedUp }).then((p) => live && setBatches({ rows: p.data, hasMore: p.has_more, figures: p.figures }));
    read.then(() => live && setError(null)).catch((e) => live && setError(PlainError.own(e)));
    return () => void (live = false);
  }, [shopId, itemId, tab, page, tick, filters]);
  useLocalDbRefresh({ stock_batches: () => setTick((n) => n + 1), stock_ledger: () => setTick((n) => n + 1) });
  if (!shopId) return null;

  const mayChange = mask !== null && (mask & UPDATE) === UPDATE;
  const scope: StockDialogScope = { shopId, userId: actingUserId(), itemId, mayChange };
  const loaded = tab === "history" ? ledger : batches;
  return (
    <section className="stock-views" aria-label="Stock">
      <div className="stock-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === "batches"} onClick={() => setTab("batches")}>Batches</button>
        <button type="button" role="tab" aria-selected={tab === "history"} onClick={() => setTab("history")}>Stock history</button>
      </div>
      <div className="stock-filters">
        {choices && choices.variants.length > 0 ? (
          <select aria-label="Variant" value={filters.optionId ?? ""} onChange={(e) => setFilters((f) => ({ ...f, optionId: e.target.value || null }))}>
            <option value="">All variants</option>
            {choices.variants.map((v) => <option key={v.id} value={v.id}>{v.name}</option>)}
          </select>
        ) : null}
        {choices && choices.locations.length > 1 ? (
          <select aria-label="Location" value={filters.locationId ?? ""} onChange={(e) => setFilters((f) => ({ ...f, locationId: e.target.value || null }))}>
            <option value="">All locations</option>
            {choices.locations.map((l) => <option key={l.id} value={l.id}>{l.name}</option>)}
          </select>
        ) : null}
        {tab === "history" ? (
          <select aria-label="Reason" value={filters.reason} onChange={(e) => setFilters((f) => ({ ...f, reason: e.target.value }))}>
            <option value="">All reasons</option>
            {STOCK_LEDGER_REASONS_OPTIONS.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
          </select>
        ) : (
          <select aria-label="Source" value={filters.source} onChange={(e) => setFilters((f) => ({ ...f, source: e.target.value }))}>
            <option value="">All sources</option>
            {BATCH_SOURCE_OPTIONS.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
          </select>
        )}
        {tab === "batches" ? (
          <label className="stock-check">
            <input type="checkbox" checked={filters.usedUp} onChange={(e) => setFilters((f) => ({ ...f, usedUp: e.target.checked }))} />
            <span>Show used-up batches</span>
          </label>
        ) : null}
      </div>
      {tab === "history" && ledger?.figures ? (
        <div className="stock-figures">
          <span>{`In (30d): ${qtyText(ledger.figures.qtyIn)}`}</span>
          <span>{`Out (30d): ${qtyText(ledger.figures.qtyOut)}`}</span>
          <span>{`In stock: ${qtyText(ledger.figures.current)}`}</span>
          <ExportButton resource="stock_ledger" filters={{ item_id: itemId, ...(filters.locationId ? { location_id: filters.locationId } : {}) }} />
        </div>
      ) : null}
      {tab === "batches" && batches?.figures ? (
        <div className="stock-figures">
          <span>{`In stock: ${qtyText(batches.figures.totalRemaining)}`}</span>
          <span>{`Expiring in 30 days: ${qtyText(batches.figures.expiringSoon)}`}</span>
        </div>
      ) : null}
      {mayChange ? <Button variant="secondary" onClick={() => setAdding(true)}>Add stock</Button> : mask !== null ? <p className="stock-note">{NO_STOCK_RIGHT_TEXT}</p> : null}
      {error ? <p className="stock-failure" role="alert">{error}</p> : null}
      {tab === "history" && ledger ? <History rows={ledger.rows} /> : null}
      {tab === "batches" && batches ? <Batches rows={batches.rows} onAdjust={mayChange ? setAdjusting : null} seesCosts={seesCosts} /> : null}
      {loaded && (page > 1 || loaded.hasMore) ? (
        <div className="stock-pages">
          <Button variant="secondary" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>Previous</Button>
          <span>Page {page}</span>
          <Button variant="secondary" disabled={!loaded.hasMore} onClick={() => setPage((p) => p + 1)}>Next</Button>
        </div>
      ) : null}
      {adding ? <AddStockDialog scope={scope} optionId={filters.optionId} locationId={filters.locationId} onClose={() => setAdding(false)} onDone={() => setTick((n) => n + 1)} /> : null}
      {adjusting ? <AdjustBatchDialog scope={scope} batch={adjusting} onClose={() => setAdjusting(null)} onDone={() => setTick((n) => n + 1)} /> : null}
    </section>
  );
}
