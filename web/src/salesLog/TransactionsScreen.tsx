// The `transactions` section: money in and out for 30 days against the 30 before, the filters applied
// with "Show results", and the paged list of every money movement; a row opens its detail.
import { useCallback, useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { WindowedTable } from "../ui/WindowedTable";
import { NO_FIGURE } from "../ui/typedNumbers";
import {
  moneyDelta,
  TRANSACTION_COLUMNS,
  TRANSACTION_LIST_FILTERS,
  TRANSACTION_LIST_PAGE_SIZE,
  TRANSACTION_TYPE_OPTIONS,
  TransactionListRepo,
  typeLabel,
  type MoneyTotals,
  type TransactionFilters,
  type TransactionRow,
  type TransactionType,
} from "./transactionsRepo";
import { FigureCard } from "./FigureCard";
import { When } from "./ListWhen";
import { TransactionDetailPanel } from "./TransactionDetailPanel";
import { SalesLogChoices, type Choice } from "./salesLogChoices";
import { dayOf, endOfDay } from "./salesLogRules";
import "./salesLog.css";
import { ExportButton } from "../exports/ExportSheet";
import { ListExportFilters } from "../exports/listExportFilters";
import { PlainError } from "../api/errors";
import { NumberFilterBox } from "../ui/NumberFilterBox";

const money = (n: number) => Helpers.currencyFormat(n);
const txKey = (r: TransactionRow) => r.id;
const TX_ROW_HEIGHT = 52;

/** How each column reads in a narrow list: text that may wrap, and what the open panel repeats. */
const COLUMN_CLASS: Record<(typeof TRANSACTION_COLUMNS)[number], string | undefined> = {
  "Date / Time": "saleslog-text saleslog-when",
  "Tx ID": undefined,
  Type: undefined,
  "Payment Method": "saleslog-text saleslog-extra",
  Amount: "num",
  Note: "saleslog-text saleslog-extra",
  "Created By": "saleslog-text saleslog-extra",
};

/**
 * Stands from the first paint, no figure until read: arriving later, it pushed the list down under
 * a click.
 */
function Totals({ totals }: { totals: { current: MoneyTotals; previous: MoneyTotals } | undefined }) {
  const cards: [string, keyof MoneyTotals][] = [["Total In", "totalIn"], ["Total Out", "totalOut"], ["Net", "net"]];
  return (
    <section className="saleslog-figures" aria-label="Totals">
      {cards.map(([label, k]) => (
        <FigureCard
          key={k}
          label={label}
          value={totals ? money(k === "net" ? Math.abs(totals.current[k]) : totals.current[k]) : NO_FIGURE}
          delta={totals ? moneyDelta(totals.current[k], totals.previous[k]) : null}
        />
      ))}
    </section>
  );
}

/** The `transactions` section. */
export function TransactionsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const [draft, setDraft] = useState<TransactionFilters>(TRANSACTION_LIST_FILTERS);
  const [filters, setFilters] = useState<TransactionFilters>(TRANSACTION_LIST_FILTERS);
  const [rows, setRows] = useState<TransactionRow[]>([]);
  const [page, setPage] = useState(1);
  const [hasMore, setHasMore] = useState(false);
  const [totals, setTotals] = useState<{ current: MoneyTotals; previous: MoneyTotals } | undefined>();
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [methods, setMethods] = useState<Choice[]>([]);
  const [kinds, setKinds] = useState<Choice[]>([]);
  const [openId, setOpenId] = useState<string | null>(null);
  const [people, setPeople] = useState<Choice[]>([]);
  useEffect(() => {
    if (!shopId) return;
    void SalesLogChoices.paymentMethods(shopId).then(setMethods);
    void SalesLogChoices.paymentMethodTypes().then(setKinds);
    void SalesLogChoices.sellers(shopId).then(setPeople);
  }, [shopId]);

  const load = useCallback(
    async (next: number) => {
      if (!shopId) return;
      setLoading(true);
      try {
        const p = await TransactionListRepo.getTransactionList(shopId, userId, filters, next, TRANSACTION_LIST_PAGE_SIZE);
        setRows((old) => {
          if (next === 1) return p.data;
          const seen = new Set(old.map((o) => o.id));
          return [...old, ...p.data.filter((r) => !seen.has(r.id))];
        });
        setHasMore(p.has_more);
        setPage(next);
        if (p.totals) setTotals(p.totals);
        setError(null);
      } catch (e) {
        setError(PlainError.own(e, "Couldn't load transactions"));
      } finally {
        setLoading(false);
      }
    },
    [shopId, userId, filters],
  );
  useEffect(() => {
    void load(1);
  }, [load]);
  if (!shopId) return null;
  const type = draft.types[0] ?? "";
  return (
    <main className="screen saleslog-screen" data-page="Transactions">
      <header className="saleslog-head">
        <h1>Transactions</h1>
        <ExportButton resource="transactions" filters={ListExportFilters.transactions(filters)} />
        <select aria-label="Type" value={type} onChange={(e) => setDraft({ ...draft, types: e.target.value ? [e.target.value as TransactionType] : [] })}>
          <option value="">All types</option>
          {TRANSACTION_TYPE_OPTIONS.map((o) => (
            <option key={o.value} value={o.value}>{o.label}</option>
          ))}
        </select>
        <select aria-label="Payment method" value={draft.paymentMethodId ?? ""} onChange={(e) => setDraft({ ...draft, paymentMethodId: e.target.value || null })}>
          <option value="">All methods</option>
          {methods.map((m) => (
            <option key={m.id} value={m.id}>{m.label}</option>
          ))}
        </select>
        <select aria-label="Payment method type" value={draft.paymentMethodTypeId ?? ""} onChange={(e) => setDraft({ ...draft, paymentMethodTypeId: e.target.value || null })}>
          <option value="">Payment method type</option>
          {kinds.map((m) => (
            <option key={m.id} value={m.id}>{m.label}</option>
          ))}
        </select>
        <label className="saleslog-date">
          From
          <input
            type="date"
            value={draft.dateFrom ? dayOf(draft.dateFrom) : ""}
            onChange={(e) => setDraft({ ...draft, dateFrom: e.target.value ? new Date(`${e.target.value}T00:00:00`).toISOString() : null })}
          />
        </label>
        <label className="saleslog-date">
          To
          <input
            type="date"
            value={draft.dateTo ? dayOf(draft.dateTo) : ""}
            onChange={(e) => setDraft({ ...draft, dateTo: e.target.value ? endOfDay(e.target.value) : null })}
          />
        </label>
        <NumberFilterBox label="Amount from" placeholder="Amount from" value={draft.amountMin ?? null} onValue={(amountMin) => setDraft((d) => ({ ...d, amountMin }))} />
        <NumberFilterBox label="Amount to" placeholder="Amount to" value={draft.amountMax ?? null} onValue={(amountMax) => setDraft((d) => ({ ...d, amountMax }))} />
        <select aria-label="Created By" value={draft.createdBy ?? ""} onChange={(e) => setDraft({ ...draft, createdBy: e.target.value || null })}>
          <option value="">Anyone</option>
          {people.map((m) => (
            <option key={m.id} value={m.id}>{m.label}</option>
          ))}
        </select>
        <select aria-label="Order" value={draft.sortDir} onChange={(e) => setDraft({ ...draft, sortDir: e.target.value as "asc" | "desc" })}>
          <option value="desc">Newest first</option>
          <option value="asc">Oldest first</option>
        </select>
        <Button onClick={() => setFilters(draft)}>Show results</Button>
      </header>
      <Totals totals={totals} />
      {error ? <p className="saleslog-error">{error}</p> : null}
      <div className="saleslog-body">
        <div className="saleslog-list">
          <WindowedTable
            className="saleslog-table"
            rows={rows}
            rowKey={txKey}
            columns={TRANSACTION_COLUMNS.length}
            rowHeight={TX_ROW_HEIGHT}
            more={hasMore}
            head={
              <tr>
                {TRANSACTION_COLUMNS.map((c) => (
                  <th key={c} className={COLUMN_CLASS[c]}>{c}</th>
                ))}
              </tr>
            }
            renderRow={(r, attrs) => (
              <tr key={r.id} {...attrs} aria-current={r.id === openId || undefined} className="saleslog-row-open" onClick={() => setOpenId(r.id)}>
                <td className={COLUMN_CLASS["Date / Time"]}><When iso={r.createdAt} /></td>
                <td>
                  <button type="button" className="saleslog-link" onClick={(e) => (e.stopPropagation(), setOpenId(r.id))}>{r.txId}</button>
                </td>
                <td>{typeLabel(r.type)}</td>
                <td className={COLUMN_CLASS["Payment Method"]}>{r.paymentMethodName ?? "—"}</td>
                <td className={COLUMN_CLASS.Amount}>{money(r.signedAmount)}</td>
                <td className={COLUMN_CLASS.Note}>{r.note ?? ""}</td>
                <td className={COLUMN_CLASS["Created By"]}>{r.createdByName ?? ""}</td>
              </tr>
            )}
          />
          {!loading && !error && rows.length === 0 ? (
            <div className="saleslog-empty">
              <p>No transactions</p>
              <p>
                <span className="saleslog-wide">Try another filter or date range</span>
                <span className="saleslog-narrow">Try another filter</span>
              </p>
            </div>
          ) : null}
          {hasMore ? (
            <Button variant="secondary" busy={loading} onClick={() => void load(page + 1)}>Show more</Button>
          ) : null}
        </div>
        {openId ? <TransactionDetailPanel shopId={shopId} userId={userId} id={openId} onOpen={setOpenId} onClose={() => setOpenId(null)} /> : null}
      </div>
    </main>
  );
}
