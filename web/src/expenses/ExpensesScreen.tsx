// The "Expenses" section: key figures against the window before, filters, the expenses 20 at a time
// (newest first unless sorted), the spending breakdown by category, and the add, edit and delete of
// expenses and their categories as the role allows. It reads again when expenses, their categories
// or money rows change on this till.
import { useEffect, useRef, useState } from "react";
import { localEventBus } from "../db/buses";
import { PERMISSIONS } from "../db/repo/guards";
import { useShopStore } from "../identity/shopStore";
import { DepositAccountsRepo } from "../customers/depositAccounts";
import { FigureCard } from "../salesLog/FigureCard";
import type { PayMethod } from "../selling/checkoutPay";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { StaffPicker, useStaffStore } from "../staff/staffPicker";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { ExpenseCategoriesDialog } from "./ExpenseCategoriesDialog";
import { ExpenseCategoryFlows, type ExpenseCategory } from "./expenseCategoriesRepo";
import { ExpenseFlows } from "./expenseFlows";
import { ExpenseFormDialog } from "./ExpenseFormDialog";
import { ExpensesDbRepo, type Expense, type ExpensesPage } from "./expensesRepo";
import { changeOf, ExpenseErrors, EXPENSE_LIST_FILTERS, EXPENSE_TEXTS, type BreakdownRow, type ExpenseFilters, type ExpenseSort } from "./expenseRules";
import "../salesLog/salesLog.css";
import "./expenses.css";
import { ExportButton } from "../exports/ExportSheet";
import { ListExportFilters } from "../exports/listExportFilters";
import { LagosDays } from "../periods/lagosDays";
import { WindowedTable } from "../ui/WindowedTable";
import { dateText } from "../ui/dateFormats";
import { PlainError } from "../api/errors";
import { NumberFilterBox } from "../ui/NumberFilterBox";

const when = (iso: string) => (iso ? dateText(new Date(iso), "en-NG", { day: "numeric", month: "short", year: "numeric", hour: "numeric", minute: "2-digit" }) : "");
// Picked days are shop days, as the log and its comparison count them.
const dayInput = LagosDays.fieldDay;
const fromDay = LagosDays.fromField;
const expenseKey = (r: Expense) => r.id;
const EXPENSE_ROW_HEIGHT = 42;

export function ExpensesScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const userId = actingUserId();
  return (
    <main className="screen expenses-screen" data-page="Expenses">
      {shopId && userId ? <ExpensesView shopId={shopId} userId={userId} /> : <h1>{EXPENSE_TEXTS.title}</h1>}
    </main>
  );
}

function ExpensesView({ shopId, userId }: { shopId: string; userId: string }) {
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const mask = useResourceMask("expenses") ?? 0;
  const can = (bit: number) => (mask & bit) !== 0;
  const staffIds = useStaffStore((s) => s.staffIds);
  const staffMap = useStaffStore((s) => s.staffMap);
  const [filters, setFilters] = useState<ExpenseFilters>({ ...EXPENSE_LIST_FILTERS });
  const [searchText, setSearchText] = useState("");
  const [page, setPage] = useState<ExpensesPage | null>(null);
  const [rows, setRows] = useState<Expense[]>([]);
  const [pageNo, setPageNo] = useState(1);
  const [breakdown, setBreakdown] = useState<BreakdownRow[]>([]);
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const [methods, setMethods] = useState<PayMethod[]>([]);
  const [loading, setLoading] = useState(false);
  const [form, setForm] = useState<Expense | "new" | null>(null);
  const [deleting, setDeleting] = useState<Expense | null>(null);
  const [deleteBusy, setDeleteBusy] = useState(false);
  const [managing, setManaging] = useState(false);
  const ask = useRef(0);

  const load = async (more = false) => {
    const n = ++ask.current;
    const next = more ? pageNo + 1 : 1;
    setLoading(true);
    try {
      const [p, b, c] = await Promise.all([
        ExpensesDbRepo.getExpenses(shopId, filters, next, userId),
        more ? Promise.resolve(null) : ExpensesDbRepo.getCategoryBreakdown(shopId, filters, userId),
        more ? Promise.resolve(null) : ExpenseCategoryFlows.list(shopId),
      ]);
      if (n !== ask.current) return;
      setPage(p);
      setRows((old) => (more ? [...old, ...p.data] : p.data));
      setPageNo(next);
      if (b) setBreakdown(b);
      if (c) setCategories(c);
    } catch (e) {
      if (n === ask.current) showToast(ExpenseErrors.message(e, EXPENSE_TEXTS.somethingWrong), "error");
    } finally {
      if (n === ask.current) setLoading(false);
    }
  };

  useEffect(() => void load(), [shopId, userId, filters]);
  useEffect(() => {
    const offs = ["expenses", "expense_categories", "transactions"].map((t) => localEventBus.on(t, () => void load()));
    return () => offs.forEach((off) => off());
  }, [shopId, userId, filters]);
  useEffect(() => {
    void StaffPicker.load(shopId);
    DepositAccountsRepo.load(shopId, userId)
      .then((a) => setMethods(a.methods.filter((m) => m.is_active)))
      .catch((e) => showToast(ExpenseErrors.message(e, EXPENSE_TEXTS.somethingWrong), "error"));
  }, [shopId, userId]);
  // The search is sent a moment after typing stops.
  useEffect(() => {
    const t = setTimeout(() => setFilters((f) => (f.search === searchText ? f : { ...f, search: searchText })), 300);
    return () => clearTimeout(t);
  }, [searchText]);

  const set = (patch: Partial<ExpenseFilters>) => setFilters((f) => ({ ...f, ...patch }));
  const sortBy = (sort: ExpenseSort) => set({ sort, sortDir: filters.sort === sort && filters.sortDir === "desc" ? "asc" : "desc" });
  const arrow = (sort: ExpenseSort) => (filters.sort === sort ? (filters.sortDir === "desc" ? " ↓" : " ↑") : "");
  const k = page?.kpis;

  const confirmDelete = async () => {
    if (!deleting) return;
    setDeleteBusy(true);
    try {
      await ExpenseFlows.delete(shopId, userId, deleting.id);
      showToast(EXPENSE_TEXTS.deleted);
      setDeleting(null);
      void load();
    } catch (e) {
      const own = e instanceof Error ? PlainError.own(e, EXPENSE_TEXTS.deleteToastFailed) : EXPENSE_TEXTS.deleteToastFailed;
      showToast(own, "error");
    } finally {
      setDeleteBusy(false);
    }
  };

  return (
    <>
      <div className="expenses-head">
        <h1>{EXPENSE_TEXTS.title}</h1>
        <ExportButton resource="expenses" filters={ListExportFilters.expenses(filters)} />
        <Button variant="secondary" onClick={() => setManaging(true)}>
          Manage categories
        </Button>
        {can(PERMISSIONS.CREATE) ? <Button onClick={() => setForm("new")}>Add expense</Button> : null}
      </div>
      <section className="saleslog-figures">
        <FigureCard label="Expense Count" value={String(k?.current.count ?? 0)} delta={k ? changeOf(k.current.count, k.previous.count) : null} compare={page?.comparedWith} />
        <FigureCard label="Total cost" value={money(k?.current.totalCost ?? 0)} delta={k ? changeOf(k.current.totalCost, k.previous.totalCost) : null} compare={page?.comparedWith} />
        <FigureCard label="Avg Cost" value={money(k?.current.avgCost ?? 0)} delta={k ? changeOf(k.current.avgCost, k.previous.avgCost) : null} compare={page?.comparedWith} />
      </section>
      <section className="expenses-filters">
        <label>
          From
          <input type="date" value={dayInput(filters.dateFrom)} onChange={(e) => set({ dateFrom: fromDay(e.target.value) })} />
        </label>
        <label>
          To
          <input type="date" value={dayInput(filters.dateTo)} onChange={(e) => set({ dateTo: fromDay(e.target.value, true) })} />
        </label>
        <label>
          Created by
          <select value={filters.createdBy ?? ""} onChange={(e) => set({ createdBy: e.target.value || null })}>
            <option value="">All staff</option>
            {staffIds.map((id) => (
              <option key={id} value={id}>
                {staffMap[id]?.fullName ?? ""}
              </option>
            ))}
          </select>
        </label>
        <label>
          Cost range
          <span className="expenses-range">
            <NumberFilterBox placeholder="Min" label="Minimum cost" value={filters.costMin ?? null} onValue={(costMin) => set({ costMin })} />
            –
            <NumberFilterBox placeholder="Max" label="Maximum cost" value={filters.costMax ?? null} onValue={(costMax) => set({ costMax })} />
          </span>
        </label>
        <label>
          Category
          <select value={filters.categoryId ?? ""} onChange={(e) => set({ categoryId: e.target.value || null })}>
            <option value="">All categories</option>
            {categories.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          Search
          <input type="search" placeholder="Search reason" value={searchText} onChange={(e) => setSearchText(e.target.value)} />
        </label>
      </section>
      <div className="expenses-body">
        <div className="expenses-list">
          {rows.length === 0 && !loading ? (
            <div className="expenses-empty">
              <strong>No expenses</strong>
              <p>Nothing was spent in these dates.</p>
            </div>
          ) : (
            <WindowedTable
              className="expenses-table"
              rows={rows}
              rowKey={expenseKey}
              columns={6}
              rowHeight={EXPENSE_ROW_HEIGHT}
              more={page?.has_more ?? false}
              head={
                <tr>
                  <th>
                    <button type="button" onClick={() => sortBy("reason")}>{`Reason${arrow("reason")}`}</button>
                  </th>
                  <th className="num">
                    <button type="button" onClick={() => sortBy("cost")}>{`Cost${arrow("cost")}`}</button>
                  </th>
                  <th>Created By</th>
                  <th>Payment Method</th>
                  <th>
                    <button type="button" onClick={() => sortBy("createdAt")}>{`Date${arrow("createdAt")}`}</button>
                  </th>
                  <th />
                </tr>
              }
              renderRow={(r, attrs) => (
                <tr key={r.id} {...attrs}>
                  <td className="expenses-reason">
                    {r.reason}
                    {r.categoryName ? (
                      <span className="expenses-muted">
                        {" · "}
                        <span className="expenses-dot" style={{ background: r.categoryColor ?? undefined }} /> {r.categoryName}
                      </span>
                    ) : null}
                  </td>
                  <td className="num">{money(r.cost)}</td>
                  <td>{r.createdByName}</td>
                  <td>{r.paymentMethodName ?? ""}</td>
                  <td>{when(r.createdAt)}</td>
                  <td className="expenses-actions">
                    {can(PERMISSIONS.UPDATE) ? (
                      <button type="button" className="expenses-link" onClick={() => setForm(r)}>
                        Edit
                      </button>
                    ) : null}
                    {can(PERMISSIONS.DELETE) ? (
                      <button type="button" className="expenses-link" onClick={() => setDeleting(r)}>
                        Delete
                      </button>
                    ) : null}
                  </td>
                </tr>
              )}
            />
          )}
          {page?.has_more ? (
            <Button variant="secondary" busy={loading} onClick={() => void load(true)}>
              Load more
            </Button>
          ) : null}
        </div>
        <aside className="expenses-breakdown" aria-label="Spending breakdown">
          <h2>Spending breakdown</h2>
          {breakdown.length === 0 ? <p className="expenses-muted">No spending yet.</p> : null}
          <ul>
            {breakdown.map((b) => (
              <li key={b.categoryId ?? "none"}>
                <span className="expenses-dot" style={{ background: b.color ?? "#6B7280" }} />
                <span className="expenses-grow">
                  {b.name ?? "Uncategorised"}
                  <br />
                  <small className="expenses-muted">{`${money(b.total)} · ${b.count} · ${b.percent.toFixed(1)}% of total`}</small>
                </span>
              </li>
            ))}
          </ul>
        </aside>
      </div>
      {form !== null ? (
        <ExpenseFormDialog
          shopId={shopId}
          userId={userId}
          editing={form === "new" ? null : form}
          methods={methods}
          categories={categories}
          onDone={(saved) => {
            setForm(null);
            if (saved) void load();
          }}
        />
      ) : null}
      {deleting ? (
        <Dialog
          title="Delete expense?"
          onDismiss={() => setDeleting(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setDeleting(null)}>
                Cancel
              </Button>
              <Button busy={deleteBusy} onClick={() => void confirmDelete()}>
                Delete
              </Button>
            </>
          }
        >
          <p>{`${deleting.reason} · ${money(deleting.cost)}`}</p>
          {deleting.paymentMethodName ? <p className="expenses-muted">{`${money(deleting.cost)} goes back to ${deleting.paymentMethodName}.`}</p> : null}
        </Dialog>
      ) : null}
      {managing ? (
        <ExpenseCategoriesDialog
          shopId={shopId}
          userId={userId}
          categories={categories}
          canAdd={can(PERMISSIONS.CREATE)}
          canEdit={can(PERMISSIONS.UPDATE)}
          canDelete={can(PERMISSIONS.DELETE)}
          onChanged={() => void load()}
          onClose={() => setManaging(false)}
        />
      ) : null}
    </>
  );
}
