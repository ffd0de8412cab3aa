// The "Payments" section: every payment method of the shop with its balance and last 30 days, the
// figures over all of them, search, type filter, sort and export, and the open method's panel with
// its money dialogs. Local changes to the methods, their money rows or their assignments read the
// list (and the open method) again.
import { useEffect } from "react";
import { localEventBus } from "../db/buses";
import { isWebRuntime } from "../db/repo/conventions";
import { WsClient } from "../sync/wsClient";
import { PERMISSIONS } from "../db/repo/guards";
import { ExportButton } from "../exports/ExportSheet";
import { useShopStore } from "../identity/shopStore";
import { FigureCard } from "../salesLog/FigureCard";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { MethodFormDialog } from "./MethodFormDialog";
import { MethodPanel } from "./MethodPanel";
import { MoneyDialog } from "./MoneyDialog";
import { failureText, PaymentMethodActions, usePaymentMethodStore } from "./paymentMethodStore";
import { accountLine, compactMoney, countLine, figuresOf, PAYMENT_TEXTS, SORT_KEYS, TYPE_FILTERS, visibleMethods } from "./paymentRules";
import "../salesLog/salesLog.css";
import "./payments.css";

const WATCHED = ["shop_payment_methods", "transactions", "member_payment_methods"];

export function PaymentsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const userId = actingUserId();
  return (
    <main className="screen payments-screen" data-page="Payments">
      {shopId && userId ? <PaymentsView shopId={shopId} userId={userId} /> : <p className="payments-muted">{PAYMENT_TEXTS.shopRequired}</p>}
    </main>
  );
}

function PaymentsView({ shopId, userId }: { shopId: string; userId: string }) {
  const currency = useShopStore((s) => s.currency);
  const s = usePaymentMethodStore();
  const mask = useResourceMask("finances") ?? 0;
  const canCreate = (mask & PERMISSIONS.CREATE) !== 0;
  const compact = (n: number) => compactMoney(n, currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);

  const load = (quiet = false) => PaymentMethodActions.load(shopId, userId, quiet).catch((e) => showToast(failureText(e), "error"));
  useEffect(() => void load(), [shopId, userId]);
  useEffect(() => {
    const reload = () => void PaymentMethodActions.reload(shopId, userId);
    // A browser has no till database: the server's frames for the shop say what changed, and a resync
    // starts the list afresh. A deleted method leaves the list, and its panel closes with it.
    const offs = isWebRuntime()
      ? [
          ...WATCHED.map((t) => WsClient.on(t, (e) => e.shop_id === shopId && reload())),
          WsClient.onResync(() => {
            PaymentMethodActions.clear();
            void load();
          }),
        ]
      : WATCHED.map((t) => localEventBus.on(t, reload));
    return () => offs.forEach((off) => off());
  }, [shopId, userId]);

  // The dialog stays open with what was typed; the failure shows in it and as a notification.
  const failed = () => {
    const text = usePaymentMethodStore.getState().mutationError;
    if (text) showToast(text, "error");
  };
  const shown = visibleMethods(s.methods, s);
  const f = figuresOf(s.methods);
  const selected = s.selectedMethodId ? (s.methodMap[s.selectedMethodId] ?? null) : null;
  const arrow = s.sortDirection === "asc" ? " ↑" : " ↓";

  return (
    <>
      <div className="payments-head">
        <h1>{PAYMENT_TEXTS.title}</h1>
        <ExportButton resource="payments" title={PAYMENT_TEXTS.exportTitle} />
        <Button variant="secondary" busy={s.refreshing} onClick={() => void load(true)}>
          {PAYMENT_TEXTS.refresh}
        </Button>
        {canCreate ? <Button onClick={() => PaymentMethodActions.open("new")}>{PAYMENT_TEXTS.addMethod}</Button> : null}
      </div>
      <section className="saleslog-figures">
        <FigureCard label={PAYMENT_TEXTS.totalBalance} value={compact(f.totalBalance)} delta={null} />
        <FigureCard label={PAYMENT_TEXTS.in30} value={compact(f.in30)} delta={null} />
        <FigureCard label={PAYMENT_TEXTS.out30} value={compact(f.out30)} delta={null} />
        <FigureCard label={PAYMENT_TEXTS.activeMethods} value={String(f.active)} delta={null} />
      </section>
      <section className="payments-tools">
        <span className="payments-search">
          <input type="search" placeholder={PAYMENT_TEXTS.search} aria-label={PAYMENT_TEXTS.search} value={s.searchQuery} onChange={(e) => PaymentMethodActions.search(e.target.value)} />
          {s.searchQuery ? (
            <button type="button" className="payments-link" onClick={() => PaymentMethodActions.search("")}>
              {PAYMENT_TEXTS.clearSearch}
            </button>
          ) : null}
        </span>
        <span className="payments-chips" role="group" aria-label={PAYMENT_TEXTS.type}>
          <span className="payments-muted">{PAYMENT_TEXTS.type}</span>
          {TYPE_FILTERS.map(([id, label]) => (
            <button key={id} type="button" className="payments-chip" aria-pressed={s.typeFilter === id} onClick={() => PaymentMethodActions.filter(id)}>
              {label}
            </button>
          ))}
        </span>
        <span className="payments-chips" role="group" aria-label={PAYMENT_TEXTS.sortBy}>
          <span className="payments-muted">{PAYMENT_TEXTS.sortBy}</span>
          {SORT_KEYS.map(([id, label]) => (
            <button key={id} type="button" className="payments-chip" aria-pressed={s.sortKey === id} onClick={() => PaymentMethodActions.sort(id)}>
              {label + (s.sortKey === id ? arrow : "")}
            </button>
          ))}
        </span>
      </section>
      <div className={selected ? "payments-body payments-body-open" : "payments-body"}>
        <div className="payments-list">
          {shown.length === 0 && !s.loading ? (
            <div className="payments-empty">
              <strong>{PAYMENT_TEXTS.noneFound}</strong>
              <p className="payments-wide">{PAYMENT_TEXTS.adjust}</p>
              <p className="payments-narrow">{PAYMENT_TEXTS.adjustNarrow}</p>
            </div>
          ) : (
            <table className="payments-table">
              <thead>
                <tr>
                  <th>Method</th>
                  <th>Type</th>
                  <th className="num">Balance</th>
                  <th className="num">{PAYMENT_TEXTS.in30}</th>
                  <th className="num">{PAYMENT_TEXTS.out30}</th>
                  <th className="num">Staff</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {shown.map((m) => (
                  <tr key={m.id} className={m.id === s.selectedMethodId ? "payments-row payments-row-open" : "payments-row"} onClick={() => PaymentMethodActions.select(shopId, m.id)}>
                    <td>
                      {m.is_default ? <span className="payments-star" title={PAYMENT_TEXTS.yourDefault}>★ </span> : null}
                      <button type="button" className="payments-name" onClick={() => PaymentMethodActions.select(shopId, m.id)}>
                        {m.name}
                      </button>
                      {accountLine(m) ? <div className="payments-muted">{accountLine(m)}</div> : null}
                    </td>
                    <td>{m.type.label}</td>
                    <td className="num">{money(m.balance)}</td>
                    <td className="num">{compact(m.in_30d)}</td>
                    <td className="num">{compact(m.out_30d)}</td>
                    <td className="num">{m.staff_count}</td>
                    <td>
                      <span className={m.is_active ? "payments-badge" : "payments-badge payments-badge-off"}>{m.is_active ? PAYMENT_TEXTS.active : PAYMENT_TEXTS.inactive}</span>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          {shown.length > 0 ? <p className="payments-muted payments-count payments-narrow">{countLine(shown.length)}</p> : null}
        </div>
        {selected ? <MethodPanel shopId={shopId} userId={userId} method={selected} canCreate={canCreate} money={money} /> : null}
      </div>
      {s.dialog && s.dialog !== "new" && s.dialog !== "edit" && selected ? (
        <MoneyDialog
          kind={s.dialog}
          method={selected}
          others={s.methods.filter((m) => m.is_active && m.id !== selected.id)}
          money={money}
          busy={s.mutating}
          error={s.mutationError}
          onCancel={() => PaymentMethodActions.open(null)}
          onSend={async (amount, note, toMethodId) => {
            const ok = await PaymentMethodActions.move(s.dialog as "fund" | "withdraw" | "transfer", { shopId, userId, methodId: selected.id, amount, note, toMethodId });
            if (ok) showToast(s.dialog === "fund" ? PAYMENT_TEXTS.funded : s.dialog === "withdraw" ? PAYMENT_TEXTS.withdrawn : PAYMENT_TEXTS.transferred);
            else failed();
          }}
        />
      ) : null}
      {s.dialog === "new" || (s.dialog === "edit" && selected) ? (
        <MethodFormDialog
          shopId={shopId}
          editing={s.dialog === "edit" ? selected : null}
          busy={s.mutating}
          error={s.mutationError}
          onCancel={() => PaymentMethodActions.open(null)}
          onSave={async (save) => {
            const ok = await PaymentMethodActions.save(shopId, userId, save);
            if (ok) showToast(save.id ? PAYMENT_TEXTS.updated : PAYMENT_TEXTS.created);
            else failed();
          }}
        />
      ) : null}
    </>
  );
}
