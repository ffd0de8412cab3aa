// The `salesLogs` section: key figures against the window before, filters, the paged list with its
// row menu, and a sale's detail; both open the sale's receipt dialog.
import { useEffect, useRef, useState } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { DAY_SUMMARY_COPY, MY_DAY_ADDRESS } from "../dayEnd/daySummaryStore";
import { useShopStore } from "../identity/shopStore";
import { dialogOver, listenForScans } from "../selling/cartScan";
import { Helpers } from "../selling/money";
import { PERMISSIONS } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { SaleChangeEvents } from "../saleChanges/saleChangeEvents";
import { useResourceMask } from "../staff/useStaffMask";
import { ReminderSection } from "../customers/ReminderSection";
import { useAuthStore } from "../state/auth";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { PopupMenu } from "../ui/PopupMenu";
import { WindowedTable, type RowAttrs } from "../ui/WindowedTable";
import { showToast } from "../ui/toast";
import { NO_FIGURE } from "../ui/typedNumbers";
import type { ReceiptMethod } from "../selling/checkoutReceipt";
import { SaleReceiptDialog } from "./SaleReceiptDialog";
import { FigureCard } from "./FigureCard";
import { When } from "./ListWhen";
import { SalesLogChoices, type Choice } from "./salesLogChoices";
import { useSaleChangeOpener } from "./saleChangeOpener";
import { SalesLogRowActions } from "./salesLogActions";
import type { SaleDetail, SalesKpis, SalesLogRow } from "./salesLogRepo";
import { SalesLogFiltersSheet } from "./SalesLogFiltersSheet";
import {
  comparison,
  dayOf,
  midnightDaysAgo,
  SALES_LOG_RANGE,
  SalesLogHelpers,
  SalesLogRange,
  SALES_LOG_CHANNEL_OPTIONS,
  SALES_LOG_DATE_RANGE_PRESETS,
  salesLogSortOptions,
  SALES_LOG_TEXTS,
  type DatePreset,
  type SalesChannel,
  type SalesSortCol,
} from "./salesLogRules";
import { SalesLogFilterActions, SalesLogFiltersSheetActions, SalesLogPanelActions, SalesLogPulls, SalesLogView, useSalesLogStore, type SalesLogPlace } from "./salesLogStore";
import "./salesLog.css";
import { ExportButton } from "../exports/ExportSheet";
import { useSeesCosts } from "../staff/costRights";
import { useChosenAt, usePanelInSight } from "./panelInSight";

const money = (n: number) => Helpers.currencyFormat(n);
const saleKey = (r: SalesLogRow) => r.id;
// A row of one line: the date and time break onto two lines in a narrow list.
const SALE_ROW_HEIGHT = 52;
const say = (r: { ok: boolean; text: string }) => showToast(r.text, r.ok ? "info" : "error");
const when = (iso: string) => new Date(iso).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });

const FIGURES: { key: keyof SalesKpis; label: string; count?: boolean }[] = [
  { key: "revenue", label: "Revenue" },
  { key: "profit", label: "Profit" },
  { key: "orders", label: "Orders", count: true },
  { key: "avgOrderValue", label: "Avg order value" },
  { key: "totalOutstanding", label: "Outstanding" },
];

/**
 * Stands from the first paint, no figure until read: arriving later, it pushed the list down under
 * a click.
 */
function Figures({ kpis, compare }: { kpis: { current: SalesKpis; previous: SalesKpis } | undefined; compare: string | undefined }) {
  const seesCosts = useSeesCosts();
  return (
    <section className="saleslog-figures" aria-label="Summary">
      {FIGURES.filter((f) => seesCosts || f.key !== "profit").map((f) => (
        <FigureCard
          key={f.key}
          label={f.label}
          value={!kpis ? NO_FIGURE : f.count ? String(kpis.current[f.key]) : money(kpis.current[f.key])}
          delta={kpis ? SalesLogHelpers.pctDelta(kpis.current[f.key], kpis.previous[f.key]) : null}
          compare={compare}
        />
      ))}
    </section>
  );
}

/** The row whose menu is open and the "⋯" button it opens from. */
interface MenuPlace {
  id: string;
  anchor: HTMLElement;
}

/**
 * A receipt number that may break after its kind and year ("BV-SAL26"), the part every receipt of the
 * year shares, so a narrow list shows on its second line what tells one sale from the next.
 */
function receiptLines(receiptNo: string) {
  const lead = /^BV-[A-Z]{3}\d{2}/i.exec(receiptNo)?.[0];
  return lead ? <>{lead}<wbr />{receiptNo.slice(lead.length)}</> : receiptNo;
}

/** The receipt dialog asked for: which sale, and the tab it opens on (null: the till's default). */
interface ReceiptAsk {
  saleId: string;
  tab: ReceiptMethod | null;
}

function RowMenu({ place, row, mask, at, onClose, onReceipt }: { place: SalesLogPlace; row: SalesLogRow; mask: number; at: MenuPlace; onClose(): void; onReceipt(tab: ReceiptMethod | null): void }) {
  const opener = useSaleChangeOpener();
  const filters = useSalesLogStore((s) => s.filters);
  const act = (fn: () => void) => () => (onClose(), fn());
  return (
    <PopupMenu anchor={at.anchor} onClose={onClose} label={`Actions for ${row.receipt_no}`}>
      <button role="menuitem" onClick={act(() => SalesLogPanelActions.open(place, row.id))}>Open sale</button>
      <button role="menuitem" onClick={act(() => onReceipt(null))}>Receipt</button>
      {(mask & PERMISSIONS.CREATE) !== 0 ? <button role="menuitem" onClick={act(() => onReceipt("email"))}>Email receipt</button> : null}
      {row.customerId && filters.customerId !== row.customerId ? (
        <button role="menuitem" onClick={act(() => SalesLogFilterActions.forCustomer(row))}>This customer's sales</button>
      ) : null}
      <button role="menuitem" onClick={act(() => void SalesLogRowActions.copyReceiptNo(row.receipt_no, SALES_LOG_TEXTS.copyFailed).then(say))}>
        Copy receipt number
      </button>
      {SalesLogRowActions.changeEntries(mask, row.outstanding, opener).map((e) => (
        <button key={e.label} role="menuitem" onClick={act(() => opener?.open(e.kind, row.id, e.asking))}>
          {e.label}
        </button>
      ))}
    </PopupMenu>
  );
}

function DetailPanel({ place, detail, mask, chosenAt, onReceipt }: { place: SalesLogPlace; detail: SaleDetail; mask: number; chosenAt: number; onReceipt(): void }) {
  const opener = useSaleChangeOpener();
  const seesCosts = useSeesCosts();
  const s = detail.sale;
  const box = useRef<HTMLElement>(null);
  // A sale chosen low in the list, or under the figures of a short window, is brought into view and
  // kept there while the figures and the list load around it.
  usePanelInSight(box, s.id, chosenAt);
  const methods = [...new Set(detail.payments.filter((p) => p.payment_type === "sale").map((p) => p.payment_method_name ?? "—"))];
  const rows: [string, number][] = [
    ["Subtotal", s.total_price],
    ["Discount", s.discount],
    ["Total", s.grand_total],
    ["Deposit paid", s.deposit],
    ["Outstanding", s.outstanding],
    ...(seesCosts ? [["Profit", s.profit] as [string, number]] : []),
  ];
  return (
    <aside ref={box} className="saleslog-panel" aria-label="Sale">
      <header className="saleslog-panel-head">
        <h2>Receipt #{s.receipt_no}</h2>
        <Button variant="secondary" onClick={() => void SalesLogRowActions.copyReceiptNo(s.receipt_no, SALES_LOG_TEXTS.copyFailedPanel).then(say)}>
          Copy receipt number
        </Button>
        <Button variant="secondary" onClick={SalesLogPanelActions.close}>Close</Button>
      </header>
      <p className="saleslog-meta">{when(s.created_at)}{detail.staff.full_name ? ` · ${detail.staff.full_name}` : ""}{detail.location.name ? ` · ${detail.location.name}` : ""}</p>
      <dl className="saleslog-dl">
        <dt>Customer</dt>
        <dd>{detail.customer?.name || "Walk-in"}</dd>
        <dt>Payment</dt>
        <dd>{SalesLogHelpers.getMethodPill(methods.map((name) => ({ name, type: null }))).label}</dd>
      </dl>
      <h3>Summary</h3>
      <dl className="saleslog-dl">
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{money(value)}</dd>
          </div>
        ))}
      </dl>
      <h3>{detail.items.length ? `Items · ${detail.items.length}` : "No items"}</h3>
      <ul className="saleslog-items">
        {detail.items.map((i) => (
          <li key={i.id}>
            <span>
              {i.quantity} × {i.item_name}
              {i.option_name ? ` · ${i.option_name}` : ""}
            </span>
            <span>{money(i.total_price)}</span>
            {i.line_note ? <em className="saleslog-note">{i.line_note}</em> : null}
            {opener?.openNote && (mask & PERMISSIONS.UPDATE) !== 0 ? (
              <Button variant="quiet" onClick={() => opener.openNote?.(s.id, i.id)}>{i.line_note ? "Edit note" : "Add note"}</Button>
            ) : null}
          </li>
        ))}
      </ul>
      {s.outstanding > 0 ? <ReminderSection shopId={place.shopId} type="sale" targetId={s.id} known={detail.reminder ? { id: detail.reminder.id, due_on: detail.reminder.dueOn } : null} /> : null}
      <div className="saleslog-actions">
        <Button onClick={onReceipt}>Receipt</Button>
        {SalesLogRowActions.changeEntries(mask, s.outstanding, opener, true).map((e) => (
          <Button key={e.label} variant="secondary" onClick={() => opener?.open(e.kind, s.id, e.asking)}>
            {e.label}
          </Button>
        ))}
      </div>
    </aside>
  );
}

function FindReceipt({ place }: { place: SalesLogPlace }) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const find = async (receipt: string) => {
    if (!receipt.trim()) return;
    setBusy(true);
    try {
      const id = await SalesLogRowActions.findByReceipt(place, receipt);
      if (id) SalesLogPanelActions.open(place, id);
      else showToast("No sale has that receipt number.", "error");
    } catch {
      showToast(SALES_LOG_TEXTS.detailFailed, "error");
    } finally {
      setBusy(false);
    }
  };
  const findNow = useRef(find);
  findNow.current = find;
  // A receipt scanned into the field is looked up as the scanner read it (its letters as they came),
  // and what the scanner typed goes from the field, so the next receipt scanned is not added to it.
  // Keys with no Enter stay typed there, as a person's quick keys do, for "Find".
  useEffect(
    () =>
      listenForScans(
        (_code, how) => {
          if (!how.byEnter || dialogOver()) return;
          setText("");
          void findNow.current(how.raw);
        },
        { fieldsTakeScans: false, fieldsOnly: true },
      ),
    [],
  );
  return (
    <form className="saleslog-find" onSubmit={(e) => (e.preventDefault(), void find(text))}>
      <input type="search" aria-label="Receipt number" placeholder="Receipt number" value={text} onChange={(e) => setText(e.target.value)} data-takes-scans />
      <Button type="submit" variant="secondary" busy={busy}>Find</Button>
    </form>
  );
}

/** The `salesLogs` section. */
export function SalesLogScreen() {
  const navigate = useNavigate();
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const mask = useResourceMask("sales") ?? 0;
  const seesCosts = useSeesCosts();
  const s = useSalesLogStore();
  const chosenAt = useChosenAt(`${s.isPanelOpen}|${s.selectedSaleId ?? ""}`);
  const [menuFor, setMenuFor] = useState<MenuPlace | null>(null);
  const [methods, setMethods] = useState<Choice[]>([]);
  const [receiptFor, setReceiptFor] = useState<ReceiptAsk | null>(null);
  useEffect(() => {
    if (shopId) void SalesLogChoices.paymentMethods(shopId).then(setMethods);
  }, [shopId]);
  const place: SalesLogPlace | null = shopId ? { shopId, userId } : null;
  const key = place ? SalesLogView.key(place, s) : "";
  useEffect(() => {
    // A list already in memory may be behind the till's database: it is read again.
    if (place) void SalesLogPulls.getSalesLog(place, SalesLogView.entry(place) ? "refresh" : "first");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const reread = async () => {
    if (!place) return;
    const now = useSalesLogStore.getState();
    // Older ranges come from the server, which a change on this till does not touch.
    if (!SalesLogRange.needsRemote(SalesLogHelpers.buildRpcParams(now.filters, 1, null))) await SalesLogPulls.getSalesLog(place, "refresh");
    if (now.isPanelOpen && now.selectedSaleId) await SalesLogPulls.getSaleDetail(place, now.selectedSaleId, true);
  };
  useLocalDbRefresh({ sales: reread, sold_items: reread, transactions: reread, reminders: reread });
  // A browser has no local database to announce a change: what this page changed is read again.
  const rereadRef = useRef(reread);
  rereadRef.current = reread;
  useEffect(() => (isWebRuntime() ? SaleChangeEvents.on(() => void rereadRef.current()) : undefined), []);
  const params = useSearchParams()[0];
  // A customer's "Their sales" arrives as the address's `customer`: the log is narrowed to them, in
  // one change so that the list is read once.
  const customer = params.get("customer");
  useEffect(() => {
    if (!shopId || !customer) return;
    let live = true;
    void SalesLogChoices.customerName(shopId, customer).then((name) => live && SalesLogFilterActions.forCustomer({ customerId: customer, customerName: name }));
    return () => {
      live = false;
    };
  }, [customer, shopId]);
  // A receipt scanned at the till arrives as the address's `sale`.
  const scanned = params.get("sale");
  useEffect(() => {
    if (!place || !scanned) return;
    useSalesLogStore.setState({ scannedSaleId: scanned });
    SalesLogPanelActions.open(place, scanned);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scanned, shopId]);
  if (!place) return null;
  const entry = SalesLogView.entry(place, s);
  const rows = SalesLogView.rows(place, s);
  const renderRow = (r: SalesLogRow, attrs: RowAttrs) => (
    <tr key={r.id} {...attrs} aria-current={r.id === s.selectedSaleId || undefined}>
      <td className="saleslog-text saleslog-when"><When iso={r.createdAt} /></td>
      <td className="saleslog-receipt">
        <button type="button" className="saleslog-link" onClick={() => SalesLogPanelActions.open(place, r.id)}>{receiptLines(r.receipt_no)}</button>
      </td>
      <td className="saleslog-text saleslog-extra">{r.customerName ?? "Walk-in"}</td>
      <td className="num saleslog-extra">{r.quantity}</td>
      <td className="num saleslog-total">{money(r.grandTotal)}</td>
      <td className="num saleslog-extra">{r.outstanding > 0 ? money(r.outstanding) : "—"}</td>
      <td className="saleslog-extra"><span className="saleslog-pill">{r.paymentLabel}</span></td>
      <td className="saleslog-text saleslog-extra">{r.soldByName ?? ""}</td>
      <td className="saleslog-menu-cell">
        <button
          type="button"
          aria-label={`Actions for ${r.receipt_no}`}
          aria-haspopup="menu"
          aria-expanded={menuFor?.id === r.id}
          onClick={(e) => setMenuFor(menuFor?.id === r.id ? null : { id: r.id, anchor: e.currentTarget })}
        >
          ⋯
        </button>
        {menuFor?.id === r.id ? (
          <RowMenu place={place} row={r} mask={mask} at={menuFor} onClose={() => setMenuFor(null)} onReceipt={(tab) => setReceiptFor({ saleId: r.id, tab })} />
        ) : null}
      </td>
    </tr>
  );
  const f = s.filters;
  const detail = s.selectedSaleId ? s.saleDetailsMap[s.selectedSaleId] : undefined;
  const active = SalesLogHelpers.activeFilterCount(f);
  // Without a date window (the all-time filters) both figures are for all time: nothing to name.
  const compare = f.dateFrom && !f.hasOutstandingAll && !f.isOverdue ? comparison(f.dateFrom, f.dateTo).label : undefined;
  return (
    <main className="screen saleslog-screen" data-page="Sales log">
      <header className="saleslog-head">
        <h1>Sales log</h1>
        <Button variant="secondary" onClick={() => void navigate(MY_DAY_ADDRESS)}>{DAY_SUMMARY_COPY.title}</Button>
        <FindReceipt place={place} />
        <ExportButton resource="sales_log" filters={{ date_from: f.dateFrom, date_to: f.dateTo, channel: f.channel, payment_method_id: f.paymentMethodId }} />
        <select aria-label="Dates" defaultValue="Last 30 days" onChange={(e) => SalesLogFilterActions.preset(e.target.value as DatePreset)}>
          {SALES_LOG_DATE_RANGE_PRESETS.map((p) => (
            <option key={p} value={p}>{p}</option>
          ))}
        </select>
        <label className="saleslog-date">
          From
          <input
            type="date"
            value={f.dateFrom ? dayOf(f.dateFrom) : ""}
            min={dayOf(midnightDaysAgo(SALES_LOG_RANGE.lookbackDays, Date.now()).toISOString())}
            onChange={(e) => e.target.value && SalesLogFilterActions.range(new Date(`${e.target.value}T00:00:00`).toISOString(), f.dateTo)}
          />
        </label>
        <select aria-label="Channel" value={f.channel} onChange={(e) => SalesLogFilterActions.set("channel", e.target.value as SalesChannel)}>
          {SALES_LOG_CHANNEL_OPTIONS.map((o) => (
            <option key={o.value} value={o.value}>{o.label}</option>
          ))}
        </select>
        <select aria-label="Payment method" value={f.paymentMethodId ?? ""} onChange={(e) => SalesLogFilterActions.set("paymentMethodId", e.target.value || null)}>
          <option value="">All methods</option>
          {methods.map((m) => (
            <option key={m.id} value={m.id}>{m.label}</option>
          ))}
        </select>
        <select aria-label="Sort" value={f.sortCol} onChange={(e) => SalesLogFilterActions.set("sortCol", e.target.value as SalesSortCol)}>
          {salesLogSortOptions(seesCosts).map((o) => (
            <option key={o.value} value={o.value}>{o.label}</option>
          ))}
        </select>
        <Button variant="secondary" onClick={() => SalesLogFilterActions.set("sortDir", f.sortDir === "asc" ? "desc" : "asc")}>
          {f.sortDir === "asc" ? "Oldest first" : "Newest first"}
        </Button>
        {(
          [
            ["hasOutstanding", "Outstanding", f.hasOutstanding === true],
            ["hasOutstandingAll", "Outstanding (All time)", f.hasOutstandingAll],
            ["isOverdue", "Overdue", f.isOverdue],
          ] as const
        ).map(([which, label, on]) => (
          <label key={which} className="saleslog-toggle">
            <input type="checkbox" checked={on} onChange={(e) => SalesLogFilterActions.outstanding(which, e.target.checked)} /> {label}
          </label>
        ))}
        <input type="search" aria-label="Note" placeholder="Search notes" value={s.noteSearch} onChange={(e) => SalesLogFilterActions.noteSearch(e.target.value)} />
        <Button variant="secondary" aria-expanded={s.filtersSheetOpen} onClick={SalesLogFiltersSheetActions.toggle}>
          Filters{active ? ` (${active})` : ""}
        </Button>
        <Button variant="secondary" onClick={SalesLogFilterActions.reset}>
          Reset
        </Button>
        {f.customerId ? (
          <span className="saleslog-chip">
            Customer: {f.customerName ?? "Unknown"}
            <button type="button" aria-label="Clear customer" onClick={() => SalesLogFilterActions.forCustomer({ customerId: null, customerName: null })}>×</button>
          </span>
        ) : null}
      </header>
      {s.filtersSheetOpen ? <SalesLogFiltersSheet shopId={place.shopId} f={f} /> : null}
      <Figures kpis={entry?.kpis as { current: SalesKpis; previous: SalesKpis } | undefined} compare={compare} />
      <div className="saleslog-body">
        <div className="saleslog-list">
          {entry?.errorEncountered ? (
            <div className="saleslog-error">
              <p>{s.error ?? SALES_LOG_TEXTS.loadFailed}</p>
              <Button variant="secondary" onClick={() => void SalesLogPulls.getSalesLog(place)}>{SALES_LOG_TEXTS.tryAgain}</Button>
            </div>
          ) : null}
          <WindowedTable
            className="saleslog-table"
            rows={rows}
            rowKey={saleKey}
            columns={9}
            rowHeight={SALE_ROW_HEIGHT}
            more={entry?.hasMore ?? false}
            head={
              <tr>
                <th className="saleslog-text saleslog-when">Date</th>
                <th>Receipt</th>
                <th className="saleslog-text saleslog-extra">Customer</th>
                <th className="num saleslog-extra">Items</th>
                <th className="num saleslog-total">Total</th>
                <th className="num saleslog-extra">Outstanding</th>
                <th className="saleslog-extra">Payment</th>
                <th className="saleslog-text saleslog-extra">Sold by</th>
                <th aria-label="Actions" />
              </tr>
            }
            renderRow={renderRow}
          />
          {entry && !entry.isFetching && !entry.errorEncountered && rows.length === 0 ? <p className="saleslog-empty">No sales</p> : null}
          {entry?.hasMore ? (
            <Button variant="secondary" busy={entry.isFetching} onClick={() => void SalesLogPulls.getSalesLog(place, "more")}>Show more</Button>
          ) : null}
        </div>
        {s.isPanelOpen ? (
          detail ? (
            <DetailPanel place={place} detail={detail} mask={mask} chosenAt={chosenAt} onReceipt={() => setReceiptFor({ saleId: detail.sale.id, tab: null })} />
          ) : (
            <aside className="saleslog-panel">{s.detailError ? <p className="saleslog-error">{s.detailError}</p> : <p>Loading…</p>}</aside>
          )
        ) : null}
      </div>
      {receiptFor ? <SaleReceiptDialog key={`${receiptFor.saleId}|${receiptFor.tab}`} place={place} saleId={receiptFor.saleId} tab={receiptFor.tab} onClose={() => setReceiptFor(null)} /> : null}
    </main>
  );
}
