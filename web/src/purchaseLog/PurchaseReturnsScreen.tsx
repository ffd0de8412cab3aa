// The purchase-returns log (section `purchaseReturns`): key figures against the window before, date
// and amount filters, pages of 25 returns, a search over the loaded rows, and a return's items.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { FigureCard } from "../salesLog/FigureCard";
import "../salesLog/salesLog.css";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { defaultReturnsParams, filterReturns, PurchaseReturnsData, type ReturnItem, type ReturnRow, type ReturnsLogPage, type ReturnsLogParams } from "./purchaseLogData";
import { PurchaseLogEvents } from "./purchaseLogEvents";
import { deltaOf, RangeFilterInputs, useLogPages, when } from "./LogParts";
import "./purchaseLog.css";
import { WindowedTable } from "../ui/WindowedTable";

const returnKey = (r: ReturnRow) => r.id;
const RETURN_ROW_HEIGHT = 40;

export function PurchaseReturnsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const [params, setParams] = useState<ReturnsLogParams>(() => defaultReturnsParams(actingUserId()));
  const read = useCallback((p: ReturnsLogParams) => PurchaseReturnsData.getLog(shopId!, p), [shopId]);
  const { page, failed, loading, reload, more } = useLogPages<ReturnsLogParams, ReturnsLogPage>(params, shopId ? read : null);
  const [search, setSearch] = useState("");
  const [open, setOpen] = useState<{ row: ReturnRow; items: ReturnItem[] | null } | null>(null);
  useEffect(() => PurchaseLogEvents.on(reload), [reload]);

  const set = (patch: Partial<ReturnsLogParams>) => setParams((p) => ({ ...p, ...patch, p_page: 1 }));
  const sortBy = (col: ReturnsLogParams["p_sort_col"]) => set({ p_sort_col: col, p_sort_dir: params.p_sort_col === col && params.p_sort_dir === "desc" ? "asc" : "desc" });
  const rows = useMemo(() => filterReturns(page?.data ?? [], search), [page, search]);
  const k = page?.kpis;
  const openRow = (row: ReturnRow) => {
    setOpen({ row, items: null });
    if (shopId) void PurchaseReturnsData.getItems(shopId, row.id).then((items) => setOpen((o) => (o?.row.id === row.id ? { row, items } : o)), () => setOpen((o) => (o ? { ...o, items: [] } : o)));
  };

  return (
    <main className="screen saleslog-screen purchaselog-screen" data-page="PurchaseReturns">
      <div className="saleslog-head">
        <h1>Stock Returns</h1>
      </div>
      <section className="saleslog-figures">
        <FigureCard label="Total Returns" value={money(k?.current.returned ?? 0)} delta={k ? deltaOf(k.current.returned, k.previous.returned) : null} />
        <FigureCard label="Avg Return Value" value={money(k?.current.avgReturnValue ?? 0)} delta={k ? deltaOf(k.current.avgReturnValue, k.previous.avgReturnValue) : null} />
        <FigureCard label="Purchases Affected" value={String(k?.current.purchasesAffected ?? 0)} delta={k ? deltaOf(k.current.purchasesAffected, k.previous.purchasesAffected) : null} />
      </section>
      <section className="saleslog-head purchaselog-filters">
        <RangeFilterInputs value={params} onChange={set} />
        <input type="search" placeholder="Search supplier or reason" value={search} onChange={(e) => setSearch(e.target.value)} />
      </section>
      {failed && !page ? (
        <div className="refunds-empty" role="alert">
          <strong>Failed to load returns</strong>
          <Button variant="secondary" onClick={reload}>Pull down to refresh</Button>
        </div>
      ) : rows.length === 0 && !loading ? (
        <div className="refunds-empty">
          <strong>No returns</strong>
          <p>Try other filters or dates</p>
        </div>
      ) : (
        <div className="saleslog-list">
          <WindowedTable
            className="saleslog-table"
            rows={rows}
            rowKey={returnKey}
            columns={6}
            rowHeight={RETURN_ROW_HEIGHT}
            more={page?.has_more ?? false}
            head={
              <tr>
                <th><button type="button" className="saleslog-link" onClick={() => sortBy("created_at")}>Date</button></th>
                <th>Supplier</th>
                <th>Invoice</th>
                <th className="num"><button type="button" className="saleslog-link" onClick={() => sortBy("items_total")}>Amount</button></th>
                <th>Reason</th>
                <th>Items</th>
              </tr>
            }
            renderRow={(r, attrs) => (
              <tr key={r.id} {...attrs} onClick={() => openRow(r)}>
                <td>{when(r.createdAt)}</td>
                <td>{r.supplierName ?? "Unknown supplier"}</td>
                <td>{r.invoiceNo ?? ""}</td>
                <td className="num">{money(r.itemsTotal)}</td>
                <td>{r.reason ?? ""}</td>
                <td>{r.itemCount}</td>
              </tr>
            )}
          />
          {more}
        </div>
      )}
      {open ? (
        <Dialog title="Return Details" onDismiss={() => setOpen(null)} actions={<Button variant="secondary" onClick={() => setOpen(null)}>Close</Button>}>
          <dl className="asks-details">
            <div><dt>Supplier</dt><dd>{open.row.supplierName ?? "Unknown supplier"}</dd></div>
            <div><dt>Returned By</dt><dd>{open.row.returnedByName ?? "—"}</dd></div>
            <div><dt>Amount</dt><dd>{money(open.row.itemsTotal)}</dd></div>
          </dl>
          {open.row.reason ? <p>{open.row.reason}</p> : null}
          <h3>{`Items returned (${open.items?.length ?? open.row.itemCount})`}</h3>
          <ul className="sale-change-lines">
            {(open.items ?? []).map((i) => (
              <li key={i.id} className="sale-change-line">
                <span className="sale-change-line-name">
                  <strong>{i.item_name ?? ""}</strong>
                  {i.option_name ? <small>{i.option_name}</small> : null}
                </span>
                <span>{`× ${i.qty}`}</span>
                <span className="sale-change-amount">{money(i.unit_cost)}</span>
              </li>
            ))}
          </ul>
        </Dialog>
      ) : null}
    </main>
  );
}
