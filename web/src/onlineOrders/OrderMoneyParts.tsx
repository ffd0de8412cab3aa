// An order's money as both order panels show it: the money lines, and the refunded items with what
// is left after them. Page thread only.
import type { OrderDetail } from "./onlineOrdersApi";
import { refundedItems } from "./orderItemsText";
import { OrderMoneyText, type OrderMoney } from "./orderMoneyText";

export function MoneyLines({ money }: { money: OrderMoney }) {
  return (
    <dl className="orders-money">
      {OrderMoneyText.lines(money).map((l) => (
        <div key={l.label} className={l.total ? "orders-money-total" : undefined}>
          <dt>{l.label}</dt>
          <dd>{l.text}</dd>
        </div>
      ))}
    </dl>
  );
}

export function RefundedItems({ order }: { order: OrderDetail }) {
  const r = refundedItems(order.total, order.money?.refunded ?? 0, order.refunds);
  if (!r) return null;
  return (
    <section className="orders-refunds">
      <h3>Refunded items</h3>
      <ul>
        {r.lines.map((l, i) => (
          <li key={i}>
            <span>
              {l.name}
              <br />
              <span className="orders-muted">{l.detail}</span>
            </span>
            <span>{l.amount}</span>
          </li>
        ))}
      </ul>
      <dl className="orders-money">
        <div>
          <dt>Refunded</dt>
          <dd>{r.refunded}</dd>
        </div>
        <div className="orders-money-total">
          <dt>After refunds</dt>
          <dd>{r.after}</dd>
        </div>
      </dl>
    </section>
  );
}
