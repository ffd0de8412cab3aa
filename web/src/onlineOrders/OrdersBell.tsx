// The dashboard header's bell: how many online orders are new, and a short list of them that opens
// an order in the orders section. Shown to those who may open that section. Page thread only.
import { useEffect, useRef } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { DashboardActions } from "../app/navigationStore";
import { useSectionAccess } from "../app/useSectionAccess";
import { BELL_TEXTS, BellRules } from "./bellRules";
import { koboText, toKobo } from "./orderMoneyText";
import { orderNoText } from "./orderStatus";
import { OrdersActions, useOrdersStore } from "./ordersStore";
import "./onlineOrders.css";

export function OrdersBell() {
  const access = useSectionAccess("orders");
  if (access !== "open") return null;
  return <Bell />;
}

function Bell() {
  const pending = useOrdersStore((s) => s.counts.pending);
  const open = useOrdersStore((s) => s.isBellOpen);
  const rows = useOrdersStore((s) => s.rows);
  const listError = useOrdersStore((s) => s.listError);
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const wrap = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const s = useOrdersStore.getState();
    void OrdersActions.refresh(BellRules.listIsStale(s.rows, s.counts.pending));
    const onDown = (e: MouseEvent) => {
      if (!wrap.current?.contains(e.target as Node)) OrdersActions.setBellOpen(false);
    };
    window.addEventListener("mousedown", onDown);
    return () => window.removeEventListener("mousedown", onDown);
  }, [open]);

  const toOrders = () => {
    OrdersActions.setBellOpen(false);
    DashboardActions.navigateTo({ replace: (url) => void navigate(url, { replace: true }), params, section: "orders" });
  };
  const badge = BellRules.badge(pending);
  const shown = BellRules.newOrders(rows);
  return (
    <div
      className="orders-bell"
      ref={wrap}
      onKeyDown={(e) => {
        if (e.key === "Escape" && open) {
          e.stopPropagation();
          OrdersActions.setBellOpen(false);
          button.current?.focus();
        }
      }}
    >
      <button
        ref={button}
        type="button"
        className="ui-button ui-button-quiet orders-bell-button"
        aria-label={BellRules.label(pending)}
        aria-expanded={open}
        onClick={() => OrdersActions.setBellOpen(!open)}
      >
        <svg viewBox="0 0 24 24" width="20" height="20" aria-hidden="true">
          <path d="M12 3a6 6 0 0 0-6 6v4l-2 3h16l-2-3V9a6 6 0 0 0-6-6zm-2 15a2 2 0 0 0 4 0z" fill="currentColor" />
        </svg>
        {badge ? (
          <span className="orders-count orders-bell-badge" aria-hidden="true">
            {badge}
          </span>
        ) : null}
      </button>
      {open ? (
        <section className="orders-bell-panel" aria-label={BELL_TEXTS.heading}>
          <h2>{BELL_TEXTS.heading}</h2>
          {listError && shown.length === 0 ? <p className="orders-error">{BELL_TEXTS.loadFailed}</p> : null}
          {!listError && rows !== null && shown.length === 0 ? <p className="orders-muted">{BELL_TEXTS.none}</p> : null}
          <ul className="orders-bell-list">
            {shown.map((o) => (
              <li key={o.id}>
                <button
                  type="button"
                  className="orders-bell-order"
                  onClick={() => {
                    toOrders();
                    void OrdersActions.open(o.id);
                  }}
                >
                  <strong>Order {orderNoText(o.orderNo)}</strong>
                  <span className="orders-muted">
                    {o.customerName} · {o.itemCount} {o.itemCount === 1 ? "item" : "items"} · {koboText(toKobo(o.total))}
                  </span>
                </button>
              </li>
            ))}
          </ul>
          <button type="button" className="orders-link" onClick={toOrders}>
            {BELL_TEXTS.seeAll}
          </button>
        </section>
      ) : null}
    </div>
  );
}
