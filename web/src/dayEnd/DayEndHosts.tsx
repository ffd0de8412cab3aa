// The end-shift panel and the handover waiting for the next person, over every dashboard page.
// Mounted once inside the dashboard; it reads the waiting handover whenever the person changes.
import { useEffect, useId } from "react";
import { isShopOwner } from "../identity/deviceGateStore";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { useSellingStore } from "../staff/sellingStore";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { HANDOVER_COPY, HANDOVER_NOTE_MAX, HandoverRules } from "./handoverRules";
import { HandoverActions, useHandoverStore } from "./handoverStore";
import "./dayEnd.css";

export function DayEndHosts() {
  const shopId = useShopStore((s) => s.shopId);
  const isOn = useSellingStore((s) => s.isOn);
  const seller = useSellingStore((s) => s.seller);
  const accountId = useAuthStore((s) => s.session?.user?.id ?? null);
  const person = seller?.userId ?? (isOn ? null : accountId);
  const isOpen = useHandoverStore((s) => s.isOpen);

  useEffect(() => {
    HandoverActions.forget();
    if (shopId && person) void HandoverActions.check(shopId, person);
  }, [shopId, person]);

  // A shared till whose seller has gone (locked, timed out) closes the panel.
  useEffect(() => {
    if (isOpen && isOn && !seller) HandoverActions.close();
  }, [isOpen, isOn, seller]);

  if (!shopId) return null;
  return (
    <>
      {isOpen && seller ? <EndShiftPanel shopId={shopId} sellerId={seller.userId} /> : null}
      {!isOpen ? <WaitingHandover shopId={shopId} isOwner={seller ? seller.isOwner : isShopOwner()} /> : null}
    </>
  );
}

function EndShiftPanel({ shopId, sellerId }: { shopId: string; sellerId: string }) {
  const s = useHandoverStore();
  const noteId = useId();
  const money = (n: number) => Helpers.currencyFormat(n, s.summary?.currency);
  const day = s.summary ? HandoverRules.myDay(s.summary, money) : null;
  const open = HandoverRules.openLines(s.openAsks, s.heldCarts);
  return (
    <Dialog
      title={HANDOVER_COPY.menu}
      onDismiss={s.isSending ? undefined : HandoverActions.close}
      actions={
        <>
          <Button variant="secondary" disabled={s.isSending} onClick={HandoverActions.close}>
            {HANDOVER_COPY.cancel}
          </Button>
          <Button busy={s.isSending} disabled={!s.summary} onClick={() => void HandoverActions.send(shopId, sellerId)}>
            {s.isSending ? HANDOVER_COPY.sending : HANDOVER_COPY.send}
          </Button>
        </>
      }
    >
      <div className="day-end" data-testid="end-shift">
        <p className="day-end-muted">{HANDOVER_COPY.hint}</p>
        {s.isLoading ? (
          <div role="status" aria-label="Loading">
            <span className="ui-spinner" aria-hidden="true" />
          </div>
        ) : null}
        {s.loadError ? <p className="day-end-error" role="alert">{s.loadError}</p> : null}
        {day ? (
          <section aria-label={HANDOVER_COPY.heading}>
            <div className="day-end-label">{HANDOVER_COPY.heading}</div>
            <div className="day-end-total" data-testid="shift-total">{day.total}</div>
            <dl className="day-end-rows">
              {day.methods.map(([name, amount]) => (
                <div key={name}>
                  <dt>{name}</dt>
                  <dd>{amount}</dd>
                </div>
              ))}
              {day.empty ? <div><dt>{day.empty}</dt><dd /></div> : null}
              <div>
                <dt>{day.sold[0]}</dt>
                <dd>{day.sold[1]}</dd>
              </div>
            </dl>
          </section>
        ) : null}
        {open.map((line) => (
          <p key={line} className="day-end-open">{line}</p>
        ))}
        <label htmlFor={noteId} className="day-end-label">{HANDOVER_COPY.noteLabel}</label>
        <textarea
          id={noteId}
          className="day-end-note"
          rows={3}
          maxLength={HANDOVER_NOTE_MAX}
          value={s.note}
          disabled={s.isSending}
          onChange={(e) => HandoverActions.setNote(e.target.value)}
        />
        {s.sendError ? <p className="day-end-error" role="alert">{s.sendError}</p> : null}
      </div>
    </Dialog>
  );
}

function WaitingHandover({ shopId, isOwner }: { shopId: string; isOwner: boolean }) {
  const h = useHandoverStore((s) => s.waiting);
  const taking = useHandoverStore((s) => s.isTaking);
  if (!h) return null;
  const money = (n: number) => Helpers.currencyFormat(n);
  const gotIt = () => void HandoverActions.gotIt(shopId);
  return (
    <Dialog
      title={HandoverRules.title(h)}
      onDismiss={gotIt}
      actions={
        <Button autoFocus busy={taking} onClick={gotIt}>
          {HANDOVER_COPY.gotIt}
        </Button>
      }
    >
      <div className="day-end" data-testid="handover-waiting">
        <p className="day-end-muted">{HandoverRules.when(h.at)}</p>
        <p className="day-end-note-text">{h.note.trim() || HANDOVER_COPY.noNote}</p>
        {HandoverRules.cardLines(h, isOwner, money).map((line) => (
          <p key={line} className="day-end-open">{line}</p>
        ))}
      </div>
    </Dialog>
  );
}
