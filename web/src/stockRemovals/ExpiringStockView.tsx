// "Expiring Stock": batches expired or expiring within 30 days, 25 at a time, with their filters and
// order; a batch opens its actions (mark down, write off) as the role allows.
import { useEffect, useRef, useState } from "react";
import { localEventBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { LocationSelect, ReadFailure } from "./RemovalsParts";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { ExpiryItemsPull, type ExpiryItem } from "./expiryRepo";
import { daysToExpiryText, EXPIRY_ITEMS_DEFAULT_FILTERS, EXPIRY_ORDER_OPTIONS, EXPIRY_TEXTS, expiryActions, type ExpiryFilters } from "./expiryRules";
import { RemovedItemCategoriesDbRepo } from "../stock/removedItemCategoriesRepo";
import { removalFailureText } from "./removedItemsRules";
import { NOT_YET, planWriteOff, StockRemovalJoins } from "./writeOff";
import { WindowedTable } from "../ui/WindowedTable";
import { useSeesCosts } from "../staff/costRights";

const units = (n: number) => Number(n.toFixed(3)).toLocaleString("en-NG");
const expiringKey = (r: ExpiryItem) => r.batchId;
const EXPIRING_ROW_HEIGHT = 58;

export function ExpiringStockView({ shopId, canChangeStock, canChangePrices }: { shopId: string; canChangeStock: boolean; canChangePrices: boolean }) {
  const currency = useShopStore((s) => s.currency);
  // The list opens with the products for those who only read stock: a batch's cost only to those who see costs.
  const showCost = useSeesCosts();
  const [filters, setFilters] = useState<ExpiryFilters>({ ...EXPIRY_ITEMS_DEFAULT_FILTERS });
  const [searchText, setSearchText] = useState("");
  const [rows, setRows] = useState<ExpiryItem[]>([]);
  const [pageNo, setPageNo] = useState(1);
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [open, setOpen] = useState<ExpiryItem | null>(null);
  const [finding, setFinding] = useState(false);
  const [actionFailure, setActionFailure] = useState<string | null>(null);
  const ask = useRef(0);

  const load = async (more = false) => {
    const n = ++ask.current;
    const next = more ? pageNo + 1 : 1;
    setLoading(true);
    try {
      const p = await ExpiryItemsPull.list(shopId, filters, next);
      if (n !== ask.current) return;
      setRows((old) => (more ? [...old, ...p.data] : p.data));
      setHasMore(p.has_more);
      setPageNo(next);
      setFailure(null);
    } catch (e) {
      if (n === ask.current) setFailure(removalFailureText(e));
    } finally {
      if (n === ask.current) setLoading(false);
    }
  };

  useEffect(() => void load(), [shopId, filters]);
  useEffect(() => {
    const offs = ["stock_batches", "stock_ledger"].map((t) => localEventBus.on(t, () => void load()));
    return () => offs.forEach((off) => off());
  }, [shopId, filters]);
  useEffect(() => {
    const t = setTimeout(() => setFilters((f) => (f.search === searchText ? f : { ...f, search: searchText })), 250);
    return () => clearTimeout(t);
  }, [searchText]);

  const set = (patch: Partial<ExpiryFilters>) => setFilters((f) => ({ ...f, ...patch }));
  const actions = expiryActions(canChangePrices, canChangeStock);
  const order = EXPIRY_ORDER_OPTIONS.findIndex((o) => o.sortCol === filters.sortCol && o.sortDir === filters.sortDir);

  const markDown = () => {
    const opener = StockRemovalJoins.markDown();
    if (!open) return;
    if (!opener) return showToast(NOT_YET);
    setOpen(null);
    opener({ shopId, batchId: open.batchId, itemId: open.itemId, optionId: open.optionId, itemName: open.itemName, expiryDate: open.expiryDate });
  };

  const writeOff = async () => {
    if (!open) return;
    const opener = StockRemovalJoins.batchCorrection();
    if (!opener) return showToast(NOT_YET);
    setFinding(true);
    setActionFailure(null);
    const categories = await RemovedItemCategoriesDbRepo.list(shopId).catch(() => []);
    const plan = await planWriteOff(shopId, open, categories);
    setFinding(false);
    if (!plan.ok) return setActionFailure(plan.message);
    setOpen(null);
    opener({ ...plan.request, onDone: () => void load() });
  };

  return (
    <>
      <section className="removals-filters">
        <LocationSelect value={filters.locationId} onChange={(locationId) => set({ locationId })} />
        <label className="removals-check">
          <input type="checkbox" checked={filters.expiredOnly} onChange={(e) => set({ expiredOnly: e.target.checked })} />
          {EXPIRY_TEXTS.expiredOnly}
        </label>
        <label className="removals-check">
          <input type="checkbox" checked={filters.inStockOnly} onChange={(e) => set({ inStockOnly: e.target.checked })} />
          {EXPIRY_TEXTS.inStockOnly}
        </label>
        <input type="search" aria-label="Search" placeholder={EXPIRY_TEXTS.search} value={searchText} onChange={(e) => setSearchText(e.target.value)} />
        <label>
          Order
          <select value={String(Math.max(0, order))} onChange={(e) => {
              const o = EXPIRY_ORDER_OPTIONS[Number(e.target.value)] ?? EXPIRY_ORDER_OPTIONS[0];
              set({ sortCol: o.sortCol, sortDir: o.sortDir });
            }}>
            {EXPIRY_ORDER_OPTIONS.map((o, i) => (
              <option key={o.label} value={i}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
      </section>
      <ReadFailure text={failure} onRetry={() => void load()} />
      {rows.length === 0 && !loading && !failure ? (
        <div className="removals-empty">
          <strong>{EXPIRY_TEXTS.emptyTitle}</strong>
          <p>{EXPIRY_TEXTS.emptyBody}</p>
        </div>
      ) : (
        <div className="removals-list">
          {actions.hint ? <p className="removals-muted removals-hint">{actions.hint}</p> : null}
          <WindowedTable
            className="removals-table"
            rows={rows}
            rowKey={expiringKey}
            columns={showCost ? 6 : 5}
            rowHeight={EXPIRING_ROW_HEIGHT}
            more={hasMore}
            head={
              <tr>
                <th>Product</th>
                <th>Location</th>
                <th>Expiry</th>
                <th />
                <th className="num">Left</th>
                {showCost ? <th className="num">Cost each</th> : null}
              </tr>
            }
            renderRow={(r, attrs) => (
              <tr key={r.batchId} {...attrs} className="removals-open" onClick={() => (setActionFailure(null), setOpen(r))}>
                <td>
                  {r.itemName}
                  {r.variantName ? <span className="removals-muted">{` · ${r.variantName}`}</span> : null}
                  {r.variantBarcode ?? r.barcode ? <div className="removals-muted">{r.variantBarcode ?? r.barcode}</div> : null}
                </td>
                <td>{r.locationName ?? ""}</td>
                <td>{r.expiryDate}</td>
                <td>
                  <span className={`removals-urgency ${r.urgency}`}>{daysToExpiryText(r.daysToExpiry)}</span>
                </td>
                <td className="num">{units(r.qtyRemaining)}</td>
                {showCost ? <td className="num">{r.cost == null ? "" : Helpers.currencyFormat(r.cost, currency)}</td> : null}
              </tr>
            )}
          />
          {hasMore ? (
            <Button variant="secondary" busy={loading} onClick={() => void load(true)}>
              Load more
            </Button>
          ) : null}
        </div>
      )}
      {open ? (
        <Dialog
          title={open.variantName ? `${open.itemName} · ${open.variantName}` : open.itemName}
          onDismiss={() => setOpen(null)}
          actions={
            <Button variant="secondary" onClick={() => setOpen(null)}>
              Close
            </Button>
          }
        >
          <p>{`${units(open.qtyRemaining)} left at ${open.locationName ?? ""} · ${open.expiryDate} · ${daysToExpiryText(open.daysToExpiry)}`}</p>
          {actions.markDown ? (
            <div className="removals-action">
              <Button variant="secondary" onClick={markDown}>
                {EXPIRY_TEXTS.markDown}
              </Button>
              <small>{EXPIRY_TEXTS.markDownWhy}</small>
            </div>
          ) : null}
          {actions.writeOff ? (
            <div className="removals-action">
              <Button variant="danger" busy={finding} onClick={() => void writeOff()}>
                {EXPIRY_TEXTS.writeOff}
              </Button>
              <small>{EXPIRY_TEXTS.writeOffWhy}</small>
            </div>
          ) : null}
          {actions.notice ? <p className="removals-muted">{actions.notice}</p> : null}
          {actionFailure ? (
            <p className="removals-error" role="alert">
              {actionFailure}
            </p>
          ) : null}
        </Dialog>
      ) : null}
    </>
  );
}
