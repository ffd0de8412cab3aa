// The removed-items log: key figures against the window before, the breakdown by category (where
// categories are added and edited), filters, and the removals a page of 20 at a time. It reads again
// when removals or categories arrive on this till.
import { useEffect, useRef, useState } from "react";
import { localEventBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { FigureCard } from "../salesLog/FigureCard";
import { Button } from "../ui/Button";
import { LocationSelect, ReadFailure } from "./RemovalsParts";
import { CategoryDialog } from "./CategoryDialog";
import { RemovedItemCategoriesDbRepo, type RemovalCategory } from "../stock/removedItemCategoriesRepo";
import {
  RemovedItemBreakdownDbRepo,
  RemovedItemListDbRepo,
  RemovedItemSearchDbRepo,
  type RemovalProduct,
  type RemovedBreakdownRow,
  type RemovedItem,
  type RemovedItemsPage,
} from "./removedItemsRepo";
import { changeOf, removalFailureText, REMOVED_ITEMS_DEFAULT_FILTERS, REMOVED_TEXTS, type RemovedItemFilters, type RemovedSort } from "./removedItemsRules";
import { LagosDays } from "../periods/lagosDays";
import { WindowedTable } from "../ui/WindowedTable";
import { dateText } from "../ui/dateFormats";

const when = (iso: string) => (iso ? dateText(new Date(iso), "en-NG", { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" }) : "");
// Picked days are shop days, as the log and its comparison count them.
const dayInput = LagosDays.fieldDay;
const fromDay = LagosDays.fromField;
const units = (n: number) => Number(n.toFixed(3)).toLocaleString("en-NG");
const removedKey = (r: RemovedItem) => r.id;
const REMOVED_ROW_HEIGHT = 40;

export function RemovedItemsView({ shopId, userId, canEditCategories }: { shopId: string; userId: string; canEditCategories: boolean }) {
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const [filters, setFilters] = useState<RemovedItemFilters>({ ...REMOVED_ITEMS_DEFAULT_FILTERS });
  const [page, setPage] = useState<RemovedItemsPage | null>(null);
  const [rows, setRows] = useState<RemovedItem[]>([]);
  const [pageNo, setPageNo] = useState(1);
  const [breakdown, setBreakdown] = useState<RemovedBreakdownRow[]>([]);
  const [categories, setCategories] = useState<RemovalCategory[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [editing, setEditing] = useState<RemovalCategory | null | "new">(null);
  const [productText, setProductText] = useState("");
  const [found, setFound] = useState<RemovalProduct[]>([]);
  const [productName, setProductName] = useState<string | null>(null);
  const ask = useRef(0);

  const load = async (more = false) => {
    const n = ++ask.current;
    const next = more ? pageNo + 1 : 1;
    setLoading(true);
    try {
      const [p, b, c] = await Promise.all([
        RemovedItemListDbRepo.list(shopId, filters, next, userId),
        more ? Promise.resolve(null) : RemovedItemBreakdownDbRepo.breakdown(shopId, filters, userId),
        more ? Promise.resolve(null) : RemovedItemCategoriesDbRepo.list(shopId).catch(() => null),
      ]);
      if (n !== ask.current) return;
      setPage(p);
      setRows((old) => (more ? [...old, ...p.data] : p.data));
      setPageNo(next);
      if (b) setBreakdown(b);
      if (c) setCategories(c);
      setFailure(null);
    } catch (e) {
      if (n === ask.current) setFailure(removalFailureText(e));
    } finally {
      if (n === ask.current) setLoading(false);
    }
  };

  useEffect(() => void load(), [shopId, userId, filters]);
  useEffect(() => {
    const offs = ["removed_items", "removed_item_categories"].map((t) => localEventBus.on(t, () => void load()));
    return () => offs.forEach((off) => off());
  }, [shopId, userId, filters]);

  useEffect(() => {
    const text = productText.trim();
    if (text === "") return setFound([]);
    let live = true;
    const t = setTimeout(() => {
      RemovedItemSearchDbRepo.search(shopId, text)
        .then((r) => live && setFound(r))
        .catch(() => live && setFound([]));
    }, 250);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [shopId, productText]);

  const set = (patch: Partial<RemovedItemFilters>) => setFilters((f) => ({ ...f, ...patch }));
  const sortBy = (sort: RemovedSort) => set({ sort, sortDir: filters.sort === sort && filters.sortDir === "desc" ? "asc" : "desc" });
  const arrow = (sort: RemovedSort) => (filters.sort === sort ? (filters.sortDir === "desc" ? " ↓" : " ↑") : "");
  const k = page?.kpis;
  const categoryById = new Map(categories.map((c) => [c.id, c]));

  return (
    <>
      <section className="saleslog-figures">
        <FigureCard label="Removals" value={String(k?.current.totalRemovals ?? 0)} delta={k ? changeOf(k.current.totalRemovals, k.previous.totalRemovals) : null} compare={page?.comparedWith} />
        <FigureCard label="Products" value={String(k?.current.distinctProducts ?? 0)} delta={null} />
        <FigureCard label="Categories" value={String(k?.current.distinctCategories ?? 0)} delta={null} />
        <FigureCard label="Losses" value={money(k?.current.totalLosses ?? 0)} delta={k ? changeOf(k.current.totalLosses, k.previous.totalLosses) : null} compare={page?.comparedWith} />
      </section>
      <section className="removals-filters">
        <label>
          From
          <input type="date" value={dayInput(filters.dateFrom)} onChange={(e) => set({ dateFrom: fromDay(e.target.value) })} />
        </label>
        <label>
          To
          <input type="date" value={dayInput(filters.dateTo)} onChange={(e) => set({ dateTo: fromDay(e.target.value, true) })} />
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
        <LocationSelect value={filters.locationId} onChange={(locationId) => set({ locationId })} />
        {filters.itemId ? (
          <span className="saleslog-chip">
            {productName ?? ""}
            <button type="button" aria-label="Any product" onClick={() => (setProductName(null), set({ itemId: null }))}>
              ×
            </button>
          </span>
        ) : (
          <div className="saleslog-item-field">
            <label>
              Product
              <input type="search" placeholder="Name or barcode" value={productText} onChange={(e) => setProductText(e.target.value)} />
            </label>
            {found.length > 0 ? (
              <ul className="saleslog-found">
                {found.map((p) => (
                  <li key={p.id}>
                    <button
                      type="button"
                      onClick={() => {
                        setProductName(p.name);
                        setProductText("");
                        set({ itemId: p.id });
                      }}
                    >
                      {p.name}
                      <span className="removals-muted">{` ${p.barcode ?? ""} · ${units(p.qtyLeft)} left · ${money(p.costPrice)} / ${money(p.sellingPrice)}`}</span>
                    </button>
                  </li>
                ))}
              </ul>
            ) : null}
          </div>
        )}
      </section>
      <ReadFailure text={failure} onRetry={() => void load()} />
      <div className="removals-body">
        <div className="removals-list">
          {rows.length === 0 && !loading && !failure ? (
            <div className="removals-empty">
              <strong>No removed items</strong>
              <p>Nothing was taken off stock in these dates.</p>
            </div>
          ) : (
            <WindowedTable
              className="removals-table"
              rows={rows}
              rowKey={removedKey}
              columns={8}
              rowHeight={REMOVED_ROW_HEIGHT}
              more={page?.has_more ?? false}
              head={
                <tr>
                  <th>
                    <button type="button" onClick={() => sortBy("createdAt")}>{`Date${arrow("createdAt")}`}</button>
                  </th>
                  <th>
                    <button type="button" onClick={() => sortBy("itemName")}>{`Product${arrow("itemName")}`}</button>
                  </th>
                  <th className="num">
                    <button type="button" onClick={() => sortBy("quantity")}>{`Quantity${arrow("quantity")}`}</button>
                  </th>
                  <th className="num">
                    <button type="button" onClick={() => sortBy("lossValue")}>{`Loss${arrow("lossValue")}`}</button>
                  </th>
                  <th>Category</th>
                  <th>Removed by</th>
                  <th>Location</th>
                  <th>Reason</th>
                </tr>
              }
              renderRow={(r, attrs) => (
                <tr key={r.id} {...attrs}>
                  <td>{when(r.createdAt)}</td>
                  <td>
                    {r.itemName ?? "Deleted product"}
                    {r.variantName ? <span className="removals-muted">{` · ${r.variantName}`}</span> : null}
                  </td>
                  <td className="num">{units(r.quantity)}</td>
                  <td className="num">{money(r.lossValue)}</td>
                  <td>
                    {r.categoryName ? <span className="removals-dot" style={{ background: r.categoryColor ?? undefined, display: "inline-block", marginRight: 6 }} /> : null}
                    {r.categoryName ?? ""}
                  </td>
                  <td>{r.removedByName ?? ""}</td>
                  <td>{r.locationName ?? ""}</td>
                  <td>{r.reason ?? ""}</td>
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
        <aside className="removals-breakdown" aria-label="By category">
          <h2>By category</h2>
          <ul>
            {breakdown.map((b) => {
              const c = b.categoryId ? categoryById.get(b.categoryId) : undefined;
              return (
                <li key={b.categoryId ?? "none"}>
                  <span className="removals-dot" style={{ background: b.color ?? "#6b7280" }} />
                  <span className="removals-grow">
                    {b.name ?? "No category"}
                    {b.affectsPnl ? null : <span className="removals-muted">{` ${REMOVED_TEXTS.noPnl}`}</span>}
                    <br />
                    <small className="removals-muted">{`${units(b.quantity)} ${b.quantity === 1 ? "unit" : "units"} · ${money(b.lossValue)}`}</small>
                  </span>
                  {canEditCategories && c && !c.isSystem ? (
                    <button type="button" onClick={() => setEditing(c)}>
                      Edit
                    </button>
                  ) : null}
                </li>
              );
            })}
          </ul>
          {categories.filter((c) => !breakdown.some((b) => b.categoryId === c.id)).map((c) => (
            <p key={c.id} className="removals-muted">
              <span className="removals-dot" style={{ background: c.color, display: "inline-block", marginRight: 6 }} />
              {c.name}
              {c.affectsPnl ? null : ` ${REMOVED_TEXTS.noPnl}`}
              {canEditCategories && !c.isSystem ? (
                <button type="button" className="saleslog-link" style={{ marginLeft: 8 }} onClick={() => setEditing(c)}>
                  Edit
                </button>
              ) : null}
            </p>
          ))}
          {canEditCategories ? (
            <Button variant="secondary" onClick={() => setEditing("new")}>
              Add category
            </Button>
          ) : null}
        </aside>
      </div>
      {editing !== null ? (
        <CategoryDialog
          shopId={shopId}
          userId={userId}
          editing={editing === "new" ? null : editing}
          onDone={(saved) => {
            setEditing(null);
            if (saved) void load();
          }}
        />
      ) : null}
    </>
  );
}
