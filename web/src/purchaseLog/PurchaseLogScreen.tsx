// The purchase log (section `purchaseLogs`): key figures against the window before, filters, pages
// of 25 purchases, and a purchase's detail with its edit, delete and payment. A change made here
// adjusts the row and figures at once, then the log is read again.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { SalesLogChoices, type Choice } from "../salesLog/salesLogChoices";
import { FigureCard } from "../salesLog/FigureCard";
import "../salesLog/salesLog.css";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { PurchaseChangeDialog, type PurchaseChange } from "./PurchaseChangeDialogs";
import { lineLabel } from "./purchaseEditRules";
import { adjustLog, defaultLogParams, PurchasesLogData, supplierChoices, type PurchaseDetail, type PurchaseLogPage, type PurchaseLogRow, type PurchasesLogParams } from "./purchaseLogData";
import { PurchaseLogEvents } from "./purchaseLogEvents";
import type { PurchaseSortCol } from "./purchaseLogSql";
import { deltaOf, RangeFilterInputs, useLogPages, when } from "./LogParts";
import "./purchaseLog.css";
import { ExportButton } from "../exports/ExportSheet";
import { ListExportFilters } from "../exports/listExportFilters";
import { WindowedTable } from "../ui/WindowedTable";

const purchaseKey = (r: PurchaseLogRow) => r.id;
const PURCHASE_ROW_HEIGHT = 40;

const yesNo = (v: string): boolean | null => (v === "yes" ? true : v === "no" ? false : null);

function ChoiceSelect(p: { all: string; choices: Choice[]; value: string | null; onChange: (v: string | null) => void }) {
  return (
    <select value={p.value ?? ""} onChange={(e) => p.onChange(e.target.value || null)}>
      <option value="">{p.all}</option>
      {p.choices.map((c) => (
        <option key={c.id} value={c.id}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

export function PurchaseLogScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const [params, setParams] = useState<PurchasesLogParams>(() => defaultLogParams(actingUserId()));
  const read = useCallback((p: PurchasesLogParams) => PurchasesLogData.getLog(shopId!, p), [shopId]);
  const { page, setPage, failed, loading, reload, more } = useLogPages<PurchasesLogParams, PurchaseLogPage>(params, shopId ? read : null);
  const [search, setSearch] = useState("");
  const [choices, setChoices] = useState<Record<"locations" | "methods" | "staff" | "suppliers", Choice[]>>({ locations: [], methods: [], staff: [], suppliers: [] });
  const [openId, setOpenId] = useState<string | null>(null);
  const [detail, setDetail] = useState<PurchaseDetail | null>(null);
  const [change, setChange] = useState<PurchaseChange | null>(null);

  const openDetail = useCallback(
    async (id: string | null) => {
      setOpenId(id);
      setDetail(null);
      if (id && shopId) setDetail(await PurchasesLogData.getDetail(shopId, id, actingUserId()).catch(() => null));
    },
    [shopId],
  );

  useEffect(() => {
    if (!shopId) return;
    void Promise.all([SalesLogChoices.locations(shopId), SalesLogChoices.paymentMethods(shopId), SalesLogChoices.sellers(shopId), supplierChoices(shopId)]).then(
      ([locations, methods, staff, suppliers]) => setChoices({ locations, methods, staff, suppliers }),
    );
  }, [shopId]);
  useEffect(
    () =>
      PurchaseLogEvents.on((e) => {
        // The row and the figures move at once; the read that follows confirms them.
        if (e.totals) setPage((old) => (old ? adjustLog(old, e.purchaseId, e.totals!) : old));
        reload();
      }),
    [reload, setPage],
  );

  const set = (patch: Partial<PurchasesLogParams>) => setParams((p) => ({ ...p, ...patch, p_page: 1 }));
  const sortBy = (col: PurchaseSortCol) => set({ p_sort_col: col, p_sort_dir: params.p_sort_col === col && params.p_sort_dir === "desc" ? "asc" : "desc" });
  const arrow = (col: PurchaseSortCol) => (params.p_sort_col === col ? (params.p_sort_dir === "desc" ? " ↓" : " ↑") : "");
  const rows = useMemo(() => {
    const s = search.trim().toLowerCase();
    const all = page?.data ?? [];
    return s ? all.filter((r) => r.invoiceNo.toLowerCase().includes(s) || (r.supplierName ?? "").toLowerCase().includes(s)) : all;
  }, [page, search]);
  const k = page?.kpis;

  return (
    <main className="screen saleslog-screen purchaselog-screen" data-page="PurchaseLog">
      <div className="saleslog-head">
        <h1>Purchase Log</h1>
        <ExportButton resource="purchases_log" filters={ListExportFilters.purchasesLog(params)} />
        <span className="saleslog-figure-label">All purchases across your shop</span>
      </div>
      <section className="saleslog-figures">
        <FigureCard label="Total Spent" value={money(k?.current.spent ?? 0)} delta={k ? deltaOf(k.current.spent, k.previous.spent) : null} />
        <FigureCard label="Avg Order Value" value={money(k?.current.avgOrderValue ?? 0)} delta={k ? deltaOf(k.current.avgOrderValue, k.previous.avgOrderValue) : null} />
        <FigureCard label="Total Owing" value={money(k?.current.amountDue ?? 0)} delta={null} />
      </section>
      <section className="saleslog-head purchaselog-filters">
        <RangeFilterInputs value={params} onChange={set} />
        <label className="saleslog-toggle">
          <input type="checkbox" checked={params.p_has_outstanding_all} onChange={(e) => set({ p_has_outstanding_all: e.target.checked })} />
          Owing (All time)
        </label>
        <label className="saleslog-toggle">
          Has Returns
          <select value={params.p_has_returns === null ? "" : params.p_has_returns ? "yes" : "no"} onChange={(e) => set({ p_has_returns: yesNo(e.target.value) })}>
            <option value="">Any</option>
            <option value="yes">Yes</option>
            <option value="no">No</option>
          </select>
        </label>
        <ChoiceSelect all="All locations" choices={choices.locations} value={params.p_location_id} onChange={(v) => set({ p_location_id: v })} />
        <ChoiceSelect all="All methods" choices={choices.methods} value={params.p_payment_method_id} onChange={(v) => set({ p_payment_method_id: v })} />
        <ChoiceSelect all="All staff" choices={choices.staff} value={params.p_purchased_by} onChange={(v) => set({ p_purchased_by: v })} />
        <ChoiceSelect all="All suppliers" choices={choices.suppliers} value={params.p_supplier_id} onChange={(v) => set({ p_supplier_id: v })} />
        <input type="search" placeholder="Search invoice or supplier" value={search} onChange={(e) => setSearch(e.target.value)} />
      </section>
      {failed ? (
        <p role="alert">{failed}</p>
      ) : rows.length === 0 && !loading ? (
        <div className="refunds-empty">
          <strong>No purchases</strong>
          <p>Try other filters or dates</p>
        </div>
      ) : (
        <div className="saleslog-list">
          <WindowedTable
            className="saleslog-table"
            rows={rows}
            rowKey={purchaseKey}
            columns={9}
            rowHeight={PURCHASE_ROW_HEIGHT}
            more={page?.has_more ?? false}
            head={
              <tr>
                <th><button type="button" className="saleslog-link" onClick={() => sortBy("created_at")}>{`Date${arrow("created_at")}`}</button></th>
                <th>Invoice</th>
                <th>Supplier</th>
                <th className="num"><button type="button" className="saleslog-link" onClick={() => sortBy("total_cost")}>{`Total${arrow("total_cost")}`}</button></th>
                <th className="num"><button type="button" className="saleslog-link" onClick={() => sortBy("returned")}>{`Returned${arrow("returned")}`}</button></th>
                <th className="num"><button type="button" className="saleslog-link" onClick={() => sortBy("amount_due")}>{`Owing${arrow("amount_due")}`}</button></th>
                <th>Paid with</th>
                <th>Bought by</th>
                <th>Location</th>
              </tr>
            }
            renderRow={(r, attrs) => (
              <tr key={r.id} {...attrs} aria-current={openId === r.id ? "true" : undefined} onClick={() => void openDetail(r.id)}>
                <td>{when(r.createdAt)}</td>
                <td>{r.invoiceNo}</td>
                <td>{r.supplierName ?? ""}</td>
                <td className="num">{money(r.totalCost)}</td>
                <td className="num">{r.returned > 0 ? money(r.returned) : "—"}</td>
                <td className="num">{r.amountDue > 0 ? money(r.amountDue) : "—"}</td>
                <td><span className="saleslog-pill">{r.paymentLabel}</span></td>
                <td>{r.buyerName ?? ""}</td>
                <td>{r.locationName ?? ""}</td>
              </tr>
            )}
          />
          {more}
        </div>
      )}
      {openId && detail && shopId ? (
        <PurchaseDetailDialog
          detail={detail}
          money={money}
          onClose={() => void openDetail(null)}
          onChange={setChange}
        />
      ) : null}
      {change && detail && shopId ? (
        <PurchaseChangeDialog
          shopId={shopId}
          detail={detail}
          kind={change}
          onClose={() => setChange(null)}
          onDone={(kind) => {
            setChange(null);
            void openDetail(kind === "delete" ? null : detail.purchase.id);
          }}
        />
      ) : null}
    </main>
  );
}

function PurchaseDetailDialog({ detail, money, onClose, onChange }: { detail: PurchaseDetail; money: (n: number) => string; onClose: () => void; onChange: (c: PurchaseChange) => void }) {
  const p = detail.purchase;
  return (
    <Dialog
      title="Purchase Details"
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={() => onChange("edit")}>Edit purchase</Button>
          <Button variant="danger" onClick={() => onChange("delete")}>Delete purchase</Button>
          {p.amount_due > 0 ? <Button onClick={() => onChange("pay")}>Record payment</Button> : null}
          <Button variant="secondary" onClick={onClose}>Close</Button>
        </>
      }
    >
      <dl className="asks-details purchaselog-detail">
        <div><dt>Invoice</dt><dd>{p.invoice_no}</dd></div>
        <div><dt>Supplier</dt><dd>{detail.supplier ? [detail.supplier.name, detail.supplier.phone, detail.supplier.email].filter(Boolean).join(" · ") : "—"}</dd></div>
        <div><dt>Bought by</dt><dd>{detail.buyer ?? "—"}</dd></div>
        <div><dt>Location</dt><dd>{detail.location ?? "—"}</dd></div>
        <div><dt>Total cost</dt><dd>{money(p.total_cost)}</dd></div>
        <div><dt>Net cost</dt><dd>{money(p.net_cost)}</dd></div>
        <div><dt>Still owed to the supplier</dt><dd>{money(p.amount_due)}</dd></div>
        {detail.reminder ? <div><dt>Due</dt><dd>{`${detail.reminder.dueOn} (reminder ${detail.reminder.remindOn})`}</dd></div> : null}
      </dl>
      <ul className="sale-change-lines">
        {detail.lines.map((l) => (
          <li key={l.id} className="sale-change-line">
            <span className="sale-change-line-name"><strong>{lineLabel(l)}</strong>{l.free_qty > 0 ? <small>{`${l.free_qty} free`}</small> : null}</span>
            <span>{`× ${l.quantity}`}</span>
            <span className="sale-change-amount">{money(l.cost_price)}</span>
          </li>
        ))}
      </ul>
      <h3>Returns</h3>
      {detail.returns.length === 0 ? (
        <p>No returns on this purchase</p>
      ) : (
        <ul className="sale-change-lines">
          {detail.returns.map((r) => (
            <li key={r.id} className="sale-change-line">
              <span className="sale-change-line-name">
                <strong>{money(r.items_total)}</strong>
                <small>{[r.reason, ...r.items.map((i) => `${i.item_name ?? ""} × ${i.qty}`)].filter(Boolean).join(" · ")}</small>
              </span>
            </li>
          ))}
        </ul>
      )}
      <h3>Payments</h3>
      <ul className="sale-change-lines">
        {detail.payments.map((t, i) => (
          <li key={i} className="sale-change-line">
            <span>{t.account_name ?? t.type_code ?? ""}</span>
            <span>{t.transaction_type === "purchase_return" ? "Refund" : "Paid"}</span>
            <span className="sale-change-amount">{money(t.amount)}</span>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
