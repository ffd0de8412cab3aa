// The `suppliers` section: the summary, the list with search, filters, sort columns and pages, adding
// a supplier, and the opened supplier's panel.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { NO_FIGURE } from "../ui/typedNumbers";
import type { SupplierAccount, SupplierSortKey } from "./SupplierAccountsRepo";
import { SupplierFormDialog } from "./SupplierFormDialog";
import { SupplierMutationsRepo, type SupplierScope } from "./SupplierMutationsRepo";
import { SupplierPanel, dayText } from "./SupplierPanel";
import { failureText } from "./supplierRules";
import { SUPPLIER_FILTERS, SuppliersListActions, useSuppliersListStore } from "./suppliersStore";
import "./suppliers.css";

function useScope(): SupplierScope | null {
  const shopId = useShopStore((s) => s.shopId);
  const userId = actingUserId();
  return shopId && userId ? { shopId, userId } : null;
}

/** The default supplier is labelled as such; the others by whether they are offered. */
export const statusText = (r: Pick<SupplierAccount, "isDefault" | "isActive">) => (r.isDefault ? "General supplier" : r.isActive ? "Active" : "Inactive");

const COLUMNS: ReadonlyArray<{ label: string; sort?: SupplierSortKey; cell(r: SupplierAccount): React.ReactNode }> = [
  { label: "Name", sort: "name", cell: (r) => <span className="ui-clip">{r.name}</span> },
  { label: "Phone", cell: (r) => r.phone || "—" },
  { label: "You owe", sort: "owed", cell: (r) => <span className={r.owed > 0 ? "suppliers-owing" : undefined}>{Helpers.currencyFormat(r.owed)}</span> },
  { label: "Spent (30d)", sort: "spent30d", cell: (r) => Helpers.currencyFormat(r.spent30d) },
  { label: "Last purchase", sort: "lastPurchase", cell: (r) => dayText(r.lastPurchaseAt) },
  { label: "Added", sort: "createdAt", cell: (r) => dayText(r.createdAt) },
  { label: "Status", cell: statusText },
];

/** The `suppliers` section. */
export function SuppliersScreen() {
  const scope = useScope();
  const s = useSuppliersListStore();
  const shopId = scope?.shopId ?? null;
  const key = JSON.stringify(s.filters);
  useEffect(() => {
    if (!shopId) return;
    // Typing in the search waits for a pause; every other change loads at once.
    const t = setTimeout(() => void SuppliersListActions.load(shopId), 200);
    return () => clearTimeout(t);
  }, [shopId, key]);
  const reload = () => void (shopId && SuppliersListActions.load(shopId));
  useLocalDbRefresh({ suppliers: reload, purchases: reload });
  if (!scope) return null;
  return <SuppliersView scope={scope} s={s} reload={reload} />;
}

type ListState = ReturnType<typeof useSuppliersListStore.getState>;

/** The screen for a list state: what the section shows, apart from loading it. */
export function SuppliersView({ scope, s, reload }: { scope: SupplierScope; s: ListState; reload(): void }) {
  const [openId, setOpenId] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const f = s.filters;
  const open = s.rows.find((r) => r.id === openId) ?? null;
  const sum = s.summary;
  return (
    <main className="screen suppliers-screen" data-page="Suppliers">
      <header className="suppliers-head">
        <div>
          <h1>Suppliers</h1>
          <p className="suppliers-muted">Who you buy from and what you owe them</p>
        </div>
        <Button onClick={() => setAdding(true)}>New supplier</Button>
      </header>
      {/* Stands from the first paint, no figure until read: arriving later, it pushed the list down
          under a click. */}
      <dl className="suppliers-figures">
        <div>
          <dt>Suppliers</dt>
          <dd>{sum ? sum.total : NO_FIGURE}</dd>
        </div>
        <div>
          <dt>You owe</dt>
          <dd>
            {sum ? Helpers.currencyFormat(sum.owedTotal) : NO_FIGURE}
            {sum ? <span className="suppliers-muted"> · {sum.owingCount === 1 ? "1 supplier" : `${sum.owingCount} suppliers`}</span> : null}
          </dd>
        </div>
        <div>
          <dt>Spent (30d)</dt>
          <dd>{sum ? Helpers.currencyFormat(sum.spent30d) : NO_FIGURE}</dd>
        </div>
      </dl>
      <div className="suppliers-filters">
        <input type="search" placeholder="Search suppliers" aria-label="Search suppliers" value={f.search} onChange={(e) => SuppliersListActions.setFilter("search", e.target.value)} />
        <select aria-label="Balance" value={f.balance} onChange={(e) => SuppliersListActions.setFilter("balance", e.target.value as typeof f.balance)}>
          {SUPPLIER_FILTERS.balance.map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
        <select aria-label="Status" value={f.status} onChange={(e) => SuppliersListActions.setFilter("status", e.target.value as typeof f.status)}>
          {SUPPLIER_FILTERS.status.map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
      </div>
      <div className="suppliers-body">
        <div className="suppliers-table-wrap">
          <table className="suppliers-table">
            <thead>
              <tr>
                {COLUMNS.map((c) => (
                  <th key={c.label} aria-sort={c.sort && f.sort === c.sort ? (f.ascending ? "ascending" : "descending") : undefined}>
                    {c.sort ? (
                      <button type="button" onClick={() => SuppliersListActions.sortBy(c.sort!)}>
                        {c.label}
                        {f.sort === c.sort ? (f.ascending ? " ▲" : " ▼") : ""}
                      </button>
                    ) : (
                      c.label
                    )}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {s.rows.map((r) => (
                <tr key={r.id} aria-selected={r.id === openId} onClick={() => setOpenId(r.id)}>
                  {COLUMNS.map((c) => (
                    <td key={c.label}>{c.cell(r)}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
          {!s.loading && s.rows.length === 0 ? <p className="suppliers-muted">{s.error ?? "No suppliers match"}</p> : null}
          {s.hasMore ? (
            <Button variant="secondary" busy={s.loading} onClick={() => void SuppliersListActions.load(scope.shopId, "more")}>
              Show more
            </Button>
          ) : null}
        </div>
        {open ? <SupplierPanel key={open.id} scope={scope} row={open} onChanged={reload} onClosed={() => setOpenId(null)} /> : null}
      </div>
      {adding ? (
        <SupplierFormDialog
          onClose={() => setAdding(false)}
          onSave={async (fields) => {
            try {
              const id = await SupplierMutationsRepo.add(scope, fields);
              SuppliersListActions.putFirst({
                id, name: fields.name, phone: fields.phone ?? "", email: fields.email ?? "", address: fields.address ?? "", isActive: true, isDefault: false,
                createdAt: new Date().toISOString(), owed: 0, spent30d: 0, purchases30d: 0, lastPurchaseAt: null,
              });
              showToast("Saved");
              return true;
            } catch (e) {
              showToast(failureText(e), "error");
              return false;
            }
          }}
        />
      ) : null}
    </main>
  );
}
