// The open online order beside the list: its step, items with their missing-item handling, refunds,
// money and, for a replacement order, what the shop must do. Page thread only.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import type { OrderDetail } from "./onlineOrdersApi";
import {
  MissingText,
  ReplacementCopy,
  allowsMissing,
  itemName,
  offersOutOfStock,
  type OrderItem,
  type OrderSub,
} from "./orderItemsText";
import { lagosDayTime } from "./orderMoneyText";
import { MoneyLines, RefundedItems } from "./OrderMoneyParts";
import { OrderStatusRules, orderNoText } from "./orderStatus";
import { MissingItemDialog } from "./MissingItemDialog";
import { OrdersActions, useOrdersStore } from "./ordersStore";
import { takeStep } from "./orderStep";

const since = (iso: string | null) => {
  if (!iso) return "";
  const min = Math.max(0, Math.round((Date.now() - Date.parse(iso)) / 60_000));
  return min < 60 ? `${min} min ago` : min < 48 * 60 ? `${Math.round(min / 60)} h ago` : `${Math.round(min / 1440)} days ago`;
};

export function OrderDetailPanel({ mayAdvance }: { mayAdvance: boolean }) {
  const detail = useOrdersStore((s) => s.detail);
  const error = useOrdersStore((s) => s.detailError);
  const busy = useOrdersStore((s) => (s.detail ? s.busyIds.includes(s.detail.id) : false));
  const subs = useOrdersStore((s) => s.subs);
  const [missing, setMissing] = useState<OrderItem | null>(null);

  return (
    <aside className="orders-panel" aria-label="Order">
      <div className="orders-panel-head">
        <h2>{detail ? `Order ${orderNoText(detail.orderNo)}` : "Order"}</h2>
        <Button variant="quiet" aria-label="Close" onClick={() => OrdersActions.close()}>
          ✕
        </Button>
      </div>
      {error ? <p className="orders-error">{error}</p> : null}
      {!detail && !error ? <p className="orders-muted">Loading…</p> : null}
      {detail ? (
        <>
          <p>
            <span className={`orders-status orders-status-${OrderStatusRules.isStatus(detail.status) ? OrderStatusRules.CONFIG[detail.status].tone : "off"}`}>
              {OrderStatusRules.label(detail.status)}
            </span>{" "}
            {detail.status === "picked_up" && detail.pickedUpAt ? <span className="orders-muted">{since(detail.pickedUpAt)}</span> : null}
          </p>
          <dl className="orders-facts">
            <dt>Customer</dt>
            <dd>{detail.customerName}</dd>
            {detail.customerPhone ? (
              <>
                <dt>Phone</dt>
                <dd>{detail.customerPhone}</dd>
              </>
            ) : null}
            <dt>Placed</dt>
            <dd>{lagosDayTime(detail.placedAt)}</dd>
          </dl>
          {mayAdvance && OrderStatusRules.next(detail.status) ? (
            <Button busy={busy} onClick={() => void takeStep(detail.id)}>
              {OrderStatusRules.actionLabel(detail.status)}
            </Button>
          ) : null}
          {detail.replacement ? <ReplacementNote order={detail} mayAdvance={mayAdvance} /> : null}
          {detail.subs_enabled && allowsMissing(detail) ? <BuyerChoice /> : null}
          <h3>Items</h3>
          <ul className="orders-items">
            {detail.items.map((i) => (
              <ItemLine
                key={i.id}
                item={i}
                subs={subs.filter((s) => s.order_item_id === i.id)}
                canMarkMissing={mayAdvance && allowsMissing(detail) && offersOutOfStock(i, subs)}
                onMissing={() => setMissing(i)}
              />
            ))}
          </ul>
          <RefundedItems order={detail} />
          {detail.money ? <MoneyLines money={detail.money} /> : null}
        </>
      ) : null}
      {missing && detail ? <MissingItemDialog order={detail} item={missing} onClose={() => setMissing(null)} /> : null}
    </aside>
  );
}

function BuyerChoice() {
  const choice = useOrdersStore((s) => s.buyerChoice);
  return <p className="orders-muted">{MissingText.buyerChoice(choice)}</p>;
}

function ItemLine({ item, subs, canMarkMissing, onMissing }: { item: OrderItem; subs: OrderSub[]; canMarkMissing: boolean; onMissing: () => void }) {
  const choice = useOrdersStore((s) => s.buyerChoice);
  const phone = useOrdersStore((s) => s.buyerPhone);
  const status = MissingText.status(subs);
  const call = choice === "call" ? subs.find((s) => s.status === "asked") : undefined;
  return (
    <li className="orders-item">
      <div className="orders-item-main">
        <span>
          {item.quantity} × {itemName(item)}
          {item.cancelled_qty > 0 ? <span className="orders-muted"> · {item.cancelled_qty} cancelled</span> : null}
        </span>
        <span>{MissingText.linePrice(item)}</span>
      </div>
      {status ? <span className="orders-item-status">{status}</span> : null}
      {call ? <CallBuyer subId={call.id} phone={phone} /> : null}
      {canMarkMissing ? (
        <Button variant="secondary" onClick={onMissing}>
          Out of stock
        </Button>
      ) : null}
    </li>
  );
}

function CallBuyer({ subId, phone }: { subId: string; phone: string | null }) {
  const [busy, setBusy] = useState(false);
  const decide = async (outcome: "refunded" | "replaced") => {
    setBusy(true);
    const r = await OrdersActions.decide(subId, outcome);
    setBusy(false);
    if (!r.ok) showToast(MissingText.failure(r.error), "error");
  };
  return (
    <div className="orders-item-call">
      {phone ? <a href={`tel:${phone.replace(/[^+\d]/g, "")}`}>Call {phone}</a> : null}
      <Button variant="secondary" busy={busy} onClick={() => void decide("refunded")}>
        Refund
      </Button>
      <Button variant="secondary" busy={busy} onClick={() => void decide("replaced")}>
        They said swap
      </Button>
    </div>
  );
}

function ReplacementNote({ order, mayAdvance }: { order: OrderDetail; mayAdvance: boolean }) {
  const r = order.replacement!;
  const [how, setHow] = useState(false);
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    const res = await OrdersActions.confirmReturn();
    setBusy(false);
    setAsking(false);
    if (!res.ok) showToast(ReplacementCopy.confirmFailure(res.error), "error");
  };
  return (
    <section className="orders-replacement">
      <strong>{ReplacementCopy.title(r)}</strong>
      <span>{ReplacementCopy.NO_CHARGE}</span>
      <p>{ReplacementCopy.INTRO}</p>
      <ul>
        {r.items.map((i, n) => (
          <li key={n}>{ReplacementCopy.itemLine(i)}</li>
        ))}
      </ul>
      <p>{ReplacementCopy.PREPARE}</p>
      <p>{ReplacementCopy.charge(r)}</p>
      <p className="orders-muted">{ReplacementCopy.returnState(r)}</p>
      <button className="orders-link" onClick={() => setHow(true)}>
        {ReplacementCopy.HOW}
      </button>
      {mayAdvance && ReplacementCopy.awaitsConfirm(order.status, r) ? (
        <Button onClick={() => setAsking(true)}>{ReplacementCopy.CONFIRM_BUTTON}</Button>
      ) : null}
      {how ? (
        <Dialog title={ReplacementCopy.HOW} onDismiss={() => setHow(false)} actions={<Button onClick={() => setHow(false)}>Done</Button>}>
          <p>{ReplacementCopy.EXPLAINER_INTRO}</p>
          <ol>
            {ReplacementCopy.EXPLAINER_POINTS.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ol>
          <p>{ReplacementCopy.EXPLAINER_END}</p>
        </Dialog>
      ) : null}
      {asking ? (
        <Dialog
          title={ReplacementCopy.CONFIRM_TITLE}
          onDismiss={() => setAsking(false)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setAsking(false)}>
                Cancel
              </Button>
              <Button busy={busy} onClick={() => void confirm()}>
                {ReplacementCopy.CONFIRM_BUTTON}
              </Button>
            </>
          }
        >
          <p>{ReplacementCopy.confirmBody(r)}</p>
        </Dialog>
      ) : null}
    </section>
  );
}
