// The "Order history" section: completed and cancelled online orders with the period's figures,
// filters, sort and export, one order's panel, and where its money went. Page thread only.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { useShopMasks } from "../app/useSectionAccess";
import { ExportButton } from "../exports/ExportSheet";
import { isShopOwner } from "../identity/deviceGateStore";
import { LocalDays } from "../periods/localDays";
import { comparisonLabel, makePeriod } from "../reports/periods";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import type { OrderDetail, OrderRow } from "./onlineOrdersApi";
import {
  HISTORY_PRESETS,
  HISTORY_SORTS,
  activeFilterCount,
  changeText,
  clampFrom,
  nextSort,
  presetDays,
  type HistoryPreset,
} from "./orderHistory";
import { OrderHistoryActions, useOrderHistoryStore, type LinkedSale } from "./orderHistoryStore";
import { ReplacementCopy, itemName } from "./orderItemsText";
import { MoneyLines, RefundedItems } from "./OrderMoneyParts";
import {
  OrderMoneyTrailText,
  feeLabel,
  koboText,
  lagosDayTime,
  payoutStateText,
  toKobo,
  type OrderMoney,
} from "./orderMoneyText";
import { OrderStatusRules, orderNoText } from "./orderStatus";
import "./onlineOrders.css";

const SALES_READ = 1;

function useSaleLogAccess(): { sales: boolean; owner: boolean } {
  const masks = useShopMasks();
  return { sales: ((masks?.sales ?? 0) & SALES_READ) !== 0, owner: isShopOwner() };
}

function useSeeSale(): (id: string) => Promise<void> {
  const navigate = useNavigate();
  return async (id) => {
    let sales: LinkedSale[];
    try {
      sales = await OrderHistoryActions.links(id);
    } catch {
      showToast("Couldn't find the sale. Try again.", "error");
      return;
    }
    if (sales.length === 0) showToast("This order has no sale in the log yet.");
    else void navigate(`/dashboard?tab=salesLogs&sale=${encodeURIComponent(sales[0]!.id)}`);
  };
}

export function OrderHistoryScreen() {
  const s = useOrderHistoryStore();
  const access = useSaleLogAccess();
  const [trail, setTrail] = useState<OrderMoney | null>(null);
  const today = LocalDays.today();
  const f = s.filters;
  useEffect(() => {
    void OrderHistoryActions.load();
  }, []);
  const period = makePeriod(f.dateFrom, f.dateTo ?? today);
  const caption = `vs ${comparisonLabel(period)}`;
  const money = (n: number) => koboText(toKobo(n));
  const n = activeFilterCount(f);
  const figures = s.stats
    ? [
        { label: "Total orders", value: String(s.stats.total_orders), change: changeText(s.stats.total_orders, s.stats.prev_total_orders) },
        { label: "Total revenue", value: money(s.stats.total_revenue), change: changeText(s.stats.total_revenue, s.stats.prev_total_revenue) },
        { label: "Avg order value", value: money(s.stats.avg_order_value), change: changeText(s.stats.avg_order_value, s.stats.prev_avg_order_value) },
      ]
    : [];
  return (
    <main className="screen order-history-screen" data-page="Order History">
      <div className="orders-head">
        <h1>Order history</h1>
        <Button variant="secondary" busy={s.loading} onClick={() => void OrderHistoryActions.load(true)}>
          Refresh
        </Button>
        <p className="orders-muted">Completed and cancelled</p>
      </div>
      <div className="orders-figures">
        {figures.map((x) => (
          <div key={x.label} className="orders-figure">
            <span className="orders-muted">{x.label}</span>
            <strong>{x.value}</strong>
            <span className="orders-muted">{x.change ? `${x.change} ${caption}` : caption}</span>
          </div>
        ))}
      </div>
      <div className="orders-filters">
        <select
          aria-label="Period"
          value=""
          onChange={(e) => e.target.value && OrderHistoryActions.setFilters(presetDays(e.target.value as HistoryPreset, today))}
        >
          <option value="">Period…</option>
          {HISTORY_PRESETS.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
        </select>
        <label>
          From
          <input
            type="date"
            value={f.dateFrom}
            min={LocalDays.addDays(today, -90)}
            max={f.dateTo ?? today}
            onChange={(e) => e.target.value && OrderHistoryActions.setFilters({ dateFrom: clampFrom(e.target.value, f.dateTo, today) })}
          />
        </label>
        <label>
          To
          <input type="date" value={f.dateTo ?? ""} min={f.dateFrom} max={today} onChange={(e) => OrderHistoryActions.setFilters({ dateTo: e.target.value || null })} />
        </label>
        <form
          className="orders-search"
          onSubmit={(e) => {
            e.preventDefault();
            const v = new FormData(e.currentTarget).get("no");
            OrderHistoryActions.setFilters({ searchOrderNo: typeof v === "string" ? v : "" });
          }}
        >
          <input name="no" aria-label="Order number" placeholder="Order number" defaultValue={f.searchOrderNo} key={f.searchOrderNo} />
        </form>
        <label>
          Sort by
          <select aria-label="Sort by" value={f.sortCol} onChange={(e) => OrderHistoryActions.setFilters(nextSort(f, e.target.value as (typeof HISTORY_SORTS)[number]["id"]))}>
            {HISTORY_SORTS.map((o) => (
              <option key={o.id} value={o.id}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
        <Button variant="quiet" aria-label="Flip sort" onClick={() => OrderHistoryActions.setFilters(nextSort(f, f.sortCol))}>
          {f.sortDir === "desc" ? "↓" : "↑"}
        </Button>
        <Button variant="secondary" disabled={n === 0} onClick={() => OrderHistoryActions.reset()}>
          {n > 0 ? `Reset (${n})` : "Reset"}
        </Button>
        <ExportButton resource="online_orders" title="Online orders" filters={{ date_from: f.dateFrom, date_to: f.dateTo ?? today }} />
      </div>
      {s.error ? <p className="orders-error">Couldn't load your order history. Check your connection.</p> : null}
      {s.rows !== null && s.rows.length === 0 ? (
        <div className="orders-empty">
          <strong>No orders</strong>
          <span className="orders-muted">Try other filters</span>
        </div>
      ) : null}
      {s.rows && s.rows.length > 0 ? (
        <table className="orders-table">
          <thead>
            <tr>
              <th>Date / Time</th>
              <th>Order</th>
              <th>Customer</th>
              <th>Items</th>
              <th>Fulfillment</th>
              <th>Total</th>
              <th>Status</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {s.rows.map((r) => (
              <HistoryRow key={r.id} row={r} access={access} onTrail={setTrail} />
            ))}
          </tbody>
        </table>
      ) : null}
      {s.hasMore ? (
        <Button variant="secondary" busy={s.loading} onClick={() => void OrderHistoryActions.more()}>
          Load more
        </Button>
      ) : null}
      {s.openId ? <HistoryPanel access={access} onTrail={setTrail} /> : null}
      {trail ? <MoneyTrailDialog money={trail} onClose={() => setTrail(null)} /> : null}
    </main>
  );
}

function HistoryRow({ row: r, access, onTrail }: { row: OrderRow; access: { sales: boolean; owner: boolean }; onTrail: (m: OrderMoney) => void }) {
  const [menu, setMenu] = useState(false);
  const seeSale = useSeeSale();
  return (
    <tr>
      <td>{lagosDayTime(r.placedAt)}</td>
      <td>
        {orderNoText(r.orderNo)} {r.replacesOrderNo !== null ? <span className="orders-badge">{ReplacementCopy.BADGE}</span> : null}
      </td>
      <td>{r.customerName}</td>
      <td>{r.itemCount}</td>
      <td>{r.deliveryType === "delivery" ? "Delivery" : "Pickup"}</td>
      <td>
        {koboText(toKobo(r.total))}
        {r.money ? <div className="orders-muted orders-small">{`${feeLabel(r.money.fee_rate)} ${koboText(toKobo(r.money.fee))}`}</div> : null}
      </td>
      <td>{OrderStatusRules.label(r.status)}</td>
      <td className="orders-menu">
        <Button variant="quiet" aria-label="More" aria-expanded={menu} onClick={() => setMenu(!menu)}>
          ⋯
        </Button>
        {menu ? (
          <div className="orders-menu-list" role="menu" onMouseLeave={() => setMenu(false)}>
            <button role="menuitem" onClick={() => (setMenu(false), void OrderHistoryActions.open(r.id))}>
              Open order
            </button>
            {access.sales && r.status !== "cancelled" ? (
              <button role="menuitem" onClick={() => (setMenu(false), void seeSale(r.id))}>
                See the sale
              </button>
            ) : null}
            {access.owner && r.money ? (
              <button role="menuitem" onClick={() => (setMenu(false), onTrail(r.money!))}>
                Where the money is
              </button>
            ) : null}
          </div>
        ) : null}
      </td>
    </tr>
  );
}

function HistoryPanel({ access, onTrail }: { access: { sales: boolean; owner: boolean }; onTrail: (m: OrderMoney) => void }) {
  const d = useOrderHistoryStore((s) => s.detail);
  const error = useOrderHistoryStore((s) => s.detailError);
  const links = useOrderHistoryStore((s) => s.links);
  const openId = useOrderHistoryStore((s) => s.openId);
  const navigate = useNavigate();
  useEffect(() => {
    if (openId && (access.sales || access.owner)) void OrderHistoryActions.links(openId).catch(() => {});
  }, [openId, access.sales, access.owner]);
  return (
    <aside className="orders-panel" aria-label="Order">
      <div className="orders-panel-head">
        <h2>Order</h2>
        <div>
          <Button variant="quiet" aria-label="Refresh order" onClick={() => openId && void OrderHistoryActions.open(openId, true)}>
            ↻
          </Button>
          <Button variant="quiet" aria-label="Close" onClick={() => OrderHistoryActions.close()}>
            ✕
          </Button>
        </div>
      </div>
      {error ? <p className="orders-error">{error}</p> : null}
      {d ? <HistoryDetail d={d} /> : !error ? <p className="orders-muted">Loading…</p> : null}
      {d && links && access.sales
        ? links.map((l) => (
            <button key={l.id} className="orders-link-row" onClick={() => void navigate(`/dashboard?tab=salesLogs&sale=${encodeURIComponent(l.id)}`)}>
              <strong>See the sale</strong>
              <span className="orders-muted">
                {l.receiptNo ? `Receipt #${l.receiptNo}` : "In your sales log"}
                {links.length > 1 && l.location ? ` · ${l.location}` : ""}
              </span>
            </button>
          ))
        : null}
      {d?.money && access.owner ? (
        <button className="orders-link-row" onClick={() => onTrail(d.money!)}>
          <strong>Where the money is</strong>
          <span className="orders-muted">{payoutStateText(d.money.payout) ?? "From the customer to your bank"}</span>
        </button>
      ) : null}
    </aside>
  );
}

function HistoryDetail({ d }: { d: OrderDetail }) {
  return (
    <>
      <p>
        <strong>Order {orderNoText(d.orderNo)}</strong> · {lagosDayTime(d.placedAt)} · {OrderStatusRules.label(d.status)}
      </p>
      <dl className="orders-facts">
        <dt>Customer</dt>
        <dd>{d.customerName}</dd>
        {d.customerPhone ? (
          <>
            <dt>Phone</dt>
            <dd>{d.customerPhone}</dd>
          </>
        ) : null}
        <dt>Fulfillment</dt>
        <dd>{d.deliveryType === "delivery" ? "Delivery" : "Pickup"}</dd>
        <dt>Placed</dt>
        <dd>{lagosDayTime(d.placedAt)}</dd>
        {d.pickedUpAt ? (
          <>
            <dt>Picked up</dt>
            <dd>{lagosDayTime(d.pickedUpAt)}</dd>
          </>
        ) : d.cancelledAt ? (
          <>
            <dt>Cancelled</dt>
            <dd>{lagosDayTime(d.cancelledAt)}</dd>
          </>
        ) : null}
      </dl>
      {d.replacement ? <p className="orders-muted">{ReplacementCopy.title(d.replacement)}</p> : null}
      <h3>Items</h3>
      <ul className="orders-items">
        {d.items.map((i) => (
          <li key={i.id} className="orders-item-main">
            <span>
              {itemName(i)}
              <br />
              <span className="orders-muted">
                {i.quantity} × {koboText(toKobo(i.unit_price))}
              </span>
            </span>
            <span>{koboText(toKobo(i.unit_price) * i.quantity)}</span>
          </li>
        ))}
      </ul>
      {d.money ? <MoneyLines money={d.money} /> : null}
      <RefundedItems order={d} />
    </>
  );
}

function MoneyTrailDialog({ money, onClose }: { money: OrderMoney; onClose: () => void }) {
  const t = OrderMoneyTrailText.build(money);
  return (
    <Dialog title="Where the money is" onDismiss={onClose} actions={<Button onClick={onClose}>Done</Button>}>
      <p>
        <strong>{t.headline}</strong>
      </p>
      <ol className="orders-trail">
        {t.steps.map((s) => (
          <li key={s.label} className={s.done ? "orders-step-done" : undefined}>
            <span>{s.done ? "✓" : "○"}</span>
            <span>
              {s.label}
              {s.value ? <strong> {s.value}</strong> : null}
              <br />
              <span className="orders-muted">{s.sub}</span>
            </span>
          </li>
        ))}
      </ol>
      <p className="orders-muted">{t.footnote}</p>
    </Dialog>
  );
}

