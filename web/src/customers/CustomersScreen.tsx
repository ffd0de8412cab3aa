// The `customers` section: the list with search, filters, sort columns and pages; a row's menu (open,
// a new sale for them, their sales, an invoice); adding a customer; the opened customer's panel.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { EnsureArgsRepo } from "../db/repo/guards";
import { useShopStore } from "../identity/shopStore";
import { useAddSalesUiStore } from "../selling/checkoutStore";
import { InvoiceFlow, useInvoiceStore } from "../selling/invoiceFlow";
import { Helpers } from "../selling/money";
import { useAuthStore } from "../state/auth";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { PopupMenu } from "../ui/PopupMenu";
import { WindowedTable } from "../ui/WindowedTable";
import { showToast } from "../ui/toast";
import { CustomerFormDialog } from "./CustomerFormDialog";
import { CustomerPanel, dayText } from "./CustomerPanel";
import type { CustomerListRow } from "./CustomersListPullRepo";
import { CustomersMutationsRepo, type CustomerScope } from "./CustomersMutationsRepo";
import { CUSTOMER_COLUMNS, CustomersListActions, useCustomersListStore, type CustomerColumn } from "./customersStore";
import "./customers.css";
import { ExportButton } from "../exports/ExportSheet";
import { ListExportFilters } from "../exports/listExportFilters";
import { PlainError } from "../api/errors";
import { NumberFilterBox } from "../ui/NumberFilterBox";

/** A spend bound as the filters keep it (the number's text, or empty). */
const spendOf = (text: string): number | null => (text === "" ? null : Number(text));

function useScope(): CustomerScope | null {
  const shopId = useShopStore((s) => s.shopId);
  const account = useAuthStore((s) => s.session?.user.id ?? null);
  if (!shopId) return null;
  let userId: string | null = null;
  try {
    userId = EnsureArgsRepo.ensureUserId();
  } catch {
    userId = account;
  }
  return userId ? { shopId, userId } : null;
}

const customerKey = (r: CustomerListRow) => r.id;
const CUSTOMER_ROW_HEIGHT = 46;

function cell(r: CustomerListRow, c: CustomerColumn) {
  switch (c) {
    case "name":
      return (
        <span className="ui-clip">
          {r.name}
          {r.isOwing ? <span className="customers-owing"> · Owing</span> : null}
        </span>
      );
    case "phone":
      return r.phone ?? "—";
    case "email":
      return r.email ?? "—";
    case "orders30d":
      return r.orders30d;
    case "spent30d":
      return Helpers.currencyFormat(r.spent30d);
    case "avgOrder":
      return Helpers.currencyFormat(r.avgOrder);
    case "lastPurchase":
      return dayText(r.lastPurchaseAt);
    case "status":
      return r.isActive ? "Active" : "Inactive";
  }
}

function RowMenu({ scope, row, anchor, onOpen, onClose }: { scope: CustomerScope; row: CustomerListRow; anchor: HTMLElement; onOpen(): void; onClose(): void }) {
  const navigate = useNavigate();
  // What they owe must be known before the till takes a customer whose owing is capped.
  const canSell = row.owing_cap == null || Number.isFinite(row.owed);
  const pick = (f: () => void) => () => (onClose(), f());
  return (
    <PopupMenu anchor={anchor} onClose={onClose} label={`More for ${row.name}`}>
      <button type="button" role="menuitem" onClick={pick(onOpen)}>
        Open customer
      </button>
      {canSell ? (
        <button
          type="button"
          role="menuitem"
          onClick={pick(() => {
            useAddSalesUiStore.setState((s) => ({
              selectedCustomer: { id: row.id, name: row.name, email: row.email, is_default: row.isDefault, owing_cap: row.owing_cap, outstanding: row.owed },
              customerSelectionKey: s.customerSelectionKey + 1,
            }));
            void navigate("/dashboard?tab=sales");
          })}
        >
          New sale for them
        </button>
      ) : null}
      <button type="button" role="menuitem" onClick={pick(() => void navigate(`/dashboard?tab=salesLogs&customer=${encodeURIComponent(row.id)}`))}>
        Their sales
      </button>
      {row.isOwing ? (
        <button
          type="button"
          role="menuitem"
          onClick={pick(() => {
            void (async () => {
              await InvoiceFlow.open(scope, row.id);
              const error = useInvoiceStore.getState().error;
              if (error) return showToast(error, "error");
              await InvoiceFlow.openPdf(scope);
            })().catch((e) => showToast(PlainError.own(e), "error"));
          })}
        >
          Invoice
        </button>
      ) : null}
    </PopupMenu>
  );
}

/** The `customers` section. */
export function CustomersScreen() {
  const scope = useScope();
  const s = useCustomersListStore();
  const [openId, setOpenId] = useState<string | null>(null);
  const [menuFor, setMenuFor] = useState<{ id: string; anchor: HTMLElement } | null>(null);
  const [adding, setAdding] = useState(false);
  const shopId = scope?.shopId ?? null;
  const key = JSON.stringify(s.filters);
  useEffect(() => {
    if (!shopId) return;
    // Typing in the search waits for a pause; every other change loads at once.
    const t = setTimeout(() => void CustomersListActions.load(shopId), 200);
    return () => clearTimeout(t);
  }, [shopId, key]);
  const reload = () => shopId && void CustomersListActions.load(shopId);
  useLocalDbRefresh({ customers: reload, sales: reload, daily_customer_sales: reload });
  if (!scope) return null;
  const f = s.filters;
  const open = s.rows.find((r) => r.id === openId) ?? null;
  const columns = CUSTOMER_COLUMNS.filter((c) => s.columns[c.key]);
  return (
    <main className="screen customers-screen" data-page="Customers">
      <header className="customers-head">
        <h1>Customers</h1>
        <ExportButton resource="customers" filters={ListExportFilters.customers(f)} />
        <input type="search" placeholder="Search customers" aria-label="Search customers" value={f.search} onChange={(e) => CustomersListActions.setFilter("search", e.target.value)} />
        <select aria-label="Status" value={f.status} onChange={(e) => CustomersListActions.setFilter("status", e.target.value as typeof f.status)}>
          <option value="">All statuses</option>
          <option value="active">Active</option>
          <option value="inactive">Inactive</option>
        </select>
        <select aria-label="Performance" value={f.performance} onChange={(e) => CustomersListActions.setFilter("performance", e.target.value as typeof f.performance)}>
          <option value="">Any sales</option>
          <option value="has-sales">Has sales</option>
          <option value="no-sales">No sales</option>
        </select>
        <fieldset className="customers-spend">
          <legend>30d spend</legend>
          <NumberFilterBox placeholder="Min" label="30d spend from" value={spendOf(f.spendMin)} onValue={(n) => CustomersListActions.setFilter("spendMin", n === null ? "" : String(n))} />
          <NumberFilterBox placeholder="Max" label="30d spend to" value={spendOf(f.spendMax)} onValue={(n) => CustomersListActions.setFilter("spendMax", n === null ? "" : String(n))} />
        </fieldset>
        <label>
          <input type="checkbox" checked={f.owing === "yes"} onChange={(e) => CustomersListActions.setFilter("owing", e.target.checked ? "yes" : "")} /> Has outstanding balance
        </label>
        {CUSTOMER_COLUMNS.filter((c) => c.hidden).map((c) => (
          <label key={c.key}>
            <input type="checkbox" checked={s.columns[c.key]} onChange={(e) => CustomersListActions.showColumn(c.key, e.target.checked)} /> {c.label}
          </label>
        ))}
        <Button onClick={() => setAdding(true)}>Add customer</Button>
      </header>
      <div className="customers-body">
        <div className="customers-table-wrap">
          <WindowedTable
            className="customers-table"
            rows={s.rows}
            rowKey={customerKey}
            columns={columns.length + 1}
            rowHeight={CUSTOMER_ROW_HEIGHT}
            more={s.hasMore}
            head={
              <tr>
                {columns.map((c) => (
                  <th key={c.key} className={`customers-col-${c.key}`} aria-sort={c.sort && f.sortKey === c.sort ? (f.sortDir === "asc" ? "ascending" : "descending") : undefined}>
                    {c.sort ? (
                      <button type="button" onClick={() => CustomersListActions.sortBy(c.sort!)}>
                        {c.label}
                        {f.sortKey === c.sort ? (f.sortDir === "asc" ? " ▲" : " ▼") : ""}
                      </button>
                    ) : (
                      c.label
                    )}
                  </th>
                ))}
                <th aria-label="Actions" />
              </tr>
            }
            renderRow={(r, attrs) => (
              <tr key={r.id} {...attrs} aria-selected={r.id === openId} onClick={() => setOpenId(r.id)}>
                {columns.map((c) => (
                  <td key={c.key} className={`customers-col-${c.key}`}>{cell(r, c.key)}</td>
                ))}
                <td className="customers-row-menu" onClick={(e) => e.stopPropagation()}>
                  <Button
                    variant="quiet"
                    aria-label={`More for ${r.name}`}
                    aria-haspopup="menu"
                    aria-expanded={menuFor?.id === r.id}
                    onClick={(e) => setMenuFor(menuFor?.id === r.id ? null : { id: r.id, anchor: e.currentTarget })}
                  >
                    ⋯
                  </Button>
                  {menuFor?.id === r.id ? (
                    <RowMenu scope={scope} row={r} anchor={menuFor.anchor} onOpen={() => setOpenId(r.id)} onClose={() => setMenuFor(null)} />
                  ) : null}
                </td>
              </tr>
            )}
          />
          {!s.loading && s.rows.length === 0 ? <p className="customers-muted">{s.error ?? "No customers match"}</p> : null}
          {s.hasMore ? (
            <Button variant="secondary" busy={s.loading} onClick={() => void CustomersListActions.load(scope.shopId, "more")}>
              Show more
            </Button>
          ) : null}
        </div>
        {open ? <CustomerPanel key={open.id} scope={scope} row={open} onChanged={reload} onClosed={() => setOpenId(null)} /> : null}
      </div>
      {adding ? (
        <CustomerFormDialog
          onClose={() => setAdding(false)}
          onSave={async (fields) => {
            try {
              const id = await CustomersMutationsRepo.add(scope, fields);
              CustomersListActions.putFirst({
                id, name: fields.name, phone: fields.phone, email: fields.email, isActive: true, createdAt: new Date().toISOString(),
                default_discount: fields.default_discount, owing_cap: fields.owing_cap, spent30d: 0, orders30d: 0, avgOrder: 0,
                lastPurchaseAt: null, isDefault: false, owed: 0, isOwing: false,
              });
              showToast("Customer added successfully");
              return true;
            } catch {
              showToast("Failed to add customer. Please try again.", "error");
              return false;
            }
          }}
        />
      ) : null}
    </main>
  );
}
