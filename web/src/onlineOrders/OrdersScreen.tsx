// The "Orders" section: the shop's open online orders by tab, each with its time line and its next
// step, and the side panel of the order that is open. Always the server's. Page thread only.
import { useEffect } from "react";
import { Button } from "../ui/Button";
import { takeStep, useMayAdvanceOrders } from "./orderStep";
import type { OrderRow } from "./onlineOrdersApi";
import { koboText, lagosDayTime, toKobo } from "./orderMoneyText";
import { ORDER_TABS, OrderStatusRules, orderNoText, timeline } from "./orderStatus";
import { OrderDetailPanel } from "./OrderDetailPanel";
import { OrderPushSetting } from "./OrderPushSetting";
import { OrdersActions, rowsOnTab, useOrdersStore } from "./ordersStore";
import { ReplacementCopy } from "./orderItemsText";
import "./onlineOrders.css";

export function OrdersScreen() {
  const rows = useOrdersStore((s) => s.rows);
  const tab = useOrdersStore((s) => s.activeTab);
  const listError = useOrdersStore((s) => s.listError);
  const refreshing = useOrdersStore((s) => s.isRefreshing);
  const search = useOrdersStore((s) => s.searchOrderNo);
  const pending = useOrdersStore((s) => s.counts.pending);
  const panelOpen = useOrdersStore((s) => s.isDetailPanelOpen);
  const mayAdvance = useMayAdvanceOrders();

  useEffect(() => {
    void OrdersActions.refresh();
  }, []);

  const shown = rows ? rowsOnTab(rows, tab) : [];
  return (
    <main className="screen orders-screen" data-page="Orders">
      <div className="orders-head">
        <h1>Orders</h1>
        <form
          className="orders-search"
          onSubmit={(e) => {
            e.preventDefault();
            void OrdersActions.refresh(true);
          }}
        >
          <input
            aria-label="Order number"
            placeholder="Order number"
            inputMode="numeric"
            data-digits="code"
            value={search}
            onChange={(e) => OrdersActions.setSearch(e.target.value)}
          />
        </form>
        <Button variant="secondary" busy={refreshing} onClick={() => void OrdersActions.refresh(true)}>
          Refresh
        </Button>
      </div>
      <OrderPushSetting />
      <div className="orders-tabs" role="tablist">
        {ORDER_TABS.map((t) => {
          const n = t.id === "new" ? pending : rows ? rowsOnTab(rows, t.id).length : 0;
          return (
            <button key={t.id} role="tab" aria-selected={tab === t.id} className="orders-tab" onClick={() => OrdersActions.setTab(t.id)}>
              {t.label}
              {n > 0 ? <span className="orders-count">{n}</span> : null}
            </button>
          );
        })}
      </div>
      {listError ? <p className="orders-error">Couldn't load your orders. Check your connection.</p> : null}
      {rows !== null && shown.length === 0 ? (
        <div className="orders-empty">
          <strong>No orders here</strong>
          <span className="orders-muted">New orders show up as they come in.</span>
        </div>
      ) : null}
      <ul className="orders-list">
        {shown.map((o) => (
          <OrderCard key={o.id} order={o} mayAdvance={mayAdvance} />
        ))}
      </ul>
      {panelOpen ? <OrderDetailPanel mayAdvance={mayAdvance} /> : null}
    </main>
  );
}

function OrderCard({ order: o, mayAdvance }: { order: OrderRow; mayAdvance: boolean }) {
  const busy = useOrdersStore((s) => s.busyIds.includes(o.id));
  const next = OrderStatusRules.next(o.status);
  const canStep = mayAdvance && next !== null;
  return (
    <li className="orders-card" aria-label={`Order ${orderNoText(o.orderNo)}`}>
      <div className="orders-card-main">
        <div className="orders-card-title">
          <strong>Order {orderNoText(o.orderNo)}</strong>
          {o.replacesOrderNo !== null ? <span className="orders-badge">{ReplacementCopy.BADGE}</span> : null}
          <span className={`orders-status orders-status-${OrderStatusRules.isStatus(o.status) ? OrderStatusRules.CONFIG[o.status].tone : "off"}`}>
            {OrderStatusRules.label(o.status)}
          </span>
        </div>
        <span>
          {o.customerName} · {o.itemCount} {o.itemCount === 1 ? "item" : "items"} · {koboText(toKobo(o.total))} ·{" "}
          {o.deliveryType === "delivery" ? "Delivery" : "Pickup"}
        </span>
        <ol className="orders-timeline">
          {timeline(o).map((step) => (
            <li key={step.label} className={step.at ? "orders-step-done" : undefined}>
              <span>{step.label}</span>
              {step.at ? <span className="orders-muted">{lagosDayTime(step.at)}</span> : null}
            </li>
          ))}
        </ol>
      </div>
      <div className="orders-card-actions">
        {canStep ? (
          <Button busy={busy} onClick={() => void takeStep(o.id)}>
            {OrderStatusRules.actionLabel(o.status)}
          </Button>
        ) : null}
        <Button variant="secondary" onClick={() => void OrdersActions.open(o.id)}>
          Open
        </Button>
      </div>
    </li>
  );
}
