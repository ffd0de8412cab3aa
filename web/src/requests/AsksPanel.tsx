// The requests panel, opened from the dashboard header by every member: the three boxes, the open
// request with its answers, and the way on to the past requests. It stands beside the page rather than
// over it, so the page stays usable while a request is read.
import { useEffect, useState } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { DashboardActions } from "../app/navigationStore";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { ASK_HISTORY_KINDS, ASK_BOXES, ASKS_COPY, AskRefund, AskWords, SALE_ASK_KINDS, type Ask, type AskBox, type RefundOption } from "./askRules";
import { ASK_HISTORY_COPY } from "./askHistory";
import { AskCardActions, AskJobActions, AsksActions, ReceivedAskActions, useAsksStore, type AsksState } from "./asksStore";
import { RefundMethodsRepo } from "./refundMethods";
import "./asks.css";

/** The browser's own word on the connection; requests live on the server only. */
const offline = () => typeof navigator !== "undefined" && navigator.onLine === false;

const kindLabel = (a: Ask) => ASK_HISTORY_KINDS[a.kind] ?? ASK_HISTORY_COPY.request;
const title = (a: Ask) => (a.itemName ? `${kindLabel(a)} · ${a.itemName}` : kindLabel(a));

function Row({ ask }: { ask: Ask }) {
  return (
    <li className="asks-row">
      <div>
        <div className="asks-row-title">{title(ask)}</div>
        <div className="asks-row-meta">{`${ask.from.name} → ${ask.to.name}`}</div>
        <div className="asks-row-status">{AskWords.status(ask)}</div>
      </div>
      <Button variant="secondary" aria-label={`Open: ${title(ask)}`} onClick={() => void AskCardActions.open(ask.id)}>
        {ASKS_COPY.open}
      </Button>
    </li>
  );
}

function Refund({ ask }: { ask: Ask }) {
  const shopId = useShopStore((s) => s.shopId);
  const chosen = useAsksStore((s) => s.refund);
  const [options, setOptions] = useState<RefundOption[]>([]);
  useEffect(() => {
    let live = true;
    if (shopId) {
      RefundMethodsRepo.active(shopId)
        .then((m) => live && setOptions(AskRefund.options(ask, m)))
        .catch(() => live && setOptions(AskRefund.options(ask, [])));
    }
    return () => {
      live = false;
    };
  }, [shopId, ask]);
  const asked = String(ask.payload.refundMethodId ?? "");
  const value = chosen?.methodId ?? asked;
  return (
    <label className="asks-field">
      <span>{ASKS_COPY.refundMethod}</span>
      <span className="asks-row-meta">{AskRefund.line(ask)}</span>
      <select value={value} onChange={(e) => AskCardActions.chooseRefund(options.find((o) => o.methodId === e.target.value) ?? null)}>
        {options.map((o) => (
          <option key={o.methodId} value={o.methodId}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The recipient's way to the place where a kind is handled. */
const JOB_WORDS: Record<string, string> = {
  price_check: ASKS_COPY.updatePrice,
  pack_price: ASKS_COPY.addPack,
  restock: ASKS_COPY.addToPurchase,
  purchase_received: ASKS_COPY.recordPurchase,
  purchase_request: ASKS_COPY.buyThese,
};

/** The open request; `s` is the card's part of the store; `onJob` moves to where it is handled; `onBack` leaves it. */
export function AskCard({ ask, me, s, onJob, onBack = AskCardActions.close }: {
  ask: Ask;
  me: string;
  s: Pick<AsksState, "reply" | "acting" | "declining" | "declineReason" | "cardError">;
  onJob?: (id: string) => void;
  onBack?: () => void;
}) {
  const mine = ask.from.id === me;
  const forMe = ask.to.id === me && ask.status === "open";
  const isSale = SALE_ASK_KINDS.has(ask.kind);
  return (
    <section className="asks-card" aria-label={title(ask)}>
      <h2>{title(ask)}</h2>
      <p className="asks-row-meta">{`${ask.from.name} → ${ask.to.name}`}</p>
      <p className="asks-row-status">{AskWords.status(ask)}</p>
      {ask.note ? <p className="asks-note">{ask.note}</p> : null}
      {AskWords.lines(ask).length ? (
        <ul className="asks-lines">
          {AskWords.lines(ask).map((l, i) => (
            <li key={i}>{l}</li>
          ))}
        </ul>
      ) : null}
      {ask.messages.length ? (
        <ul className="asks-messages" aria-label="Messages">
          {ask.messages.map((m) => (
            <li key={m.id}>{`${m.author.name}: ${m.body}`}</li>
          ))}
        </ul>
      ) : null}
      {s.cardError ? (
        <p role="alert" className="asks-error">
          {s.cardError}
        </p>
      ) : null}
      {ask.status === "open" && (mine || forMe) ? (
        <div className="asks-reply">
          <input aria-label={ASKS_COPY.reply} placeholder={ASKS_COPY.reply} value={s.reply} onChange={(e) => AskCardActions.setReply(e.target.value)} />
          <Button variant="secondary" disabled={!s.reply.trim()} busy={s.acting} onClick={() => void AskCardActions.reply()}>
            {ASKS_COPY.send}
          </Button>
        </div>
      ) : null}
      {forMe && isSale && AskRefund.shown(ask) ? <Refund ask={ask} /> : null}
      {forMe && s.declining ? (
        <div className="asks-reply">
          <input aria-label={ASKS_COPY.declineReason} placeholder={ASKS_COPY.declineReason} value={s.declineReason} onChange={(e) => AskCardActions.setDeclineReason(e.target.value)} />
          <Button variant="danger" disabled={!s.declineReason.trim()} busy={s.acting} onClick={() => void AskCardActions.decline()}>
            {ASKS_COPY.decline}
          </Button>
        </div>
      ) : null}
      <div className="asks-actions">
        {forMe && isSale ? (
          <Button busy={s.acting} onClick={() => void AskCardActions.approve()}>
            {AskRefund.approveLabel(ask)}
          </Button>
        ) : null}
        {forMe && JOB_WORDS[ask.kind] && onJob ? (
          <Button variant="secondary" disabled={s.acting} onClick={() => onJob(ask.id)}>
            {JOB_WORDS[ask.kind]}
          </Button>
        ) : null}
        {forMe && !isSale ? (
          <Button busy={s.acting} onClick={() => void AskCardActions.done()}>
            {ask.kind === "item_hold" ? ASKS_COPY.resume : ask.kind === "price_check" ? ASKS_COPY.priceCorrect : ASKS_COPY.done}
          </Button>
        ) : null}
        {forMe && !s.declining ? (
          <Button variant="secondary" disabled={s.acting} onClick={() => AskCardActions.startDecline()}>
            {ASKS_COPY.decline}
          </Button>
        ) : null}
        {mine && ask.status === "open" && ask.stillNeedAt ? (
          <Button variant="secondary" busy={s.acting} onClick={() => void AskCardActions.keep()}>
            {ASKS_COPY.keep}
          </Button>
        ) : null}
        {ask.status === "open" && (mine || forMe) ? (
          <Button variant="quiet" disabled={s.acting} onClick={() => void AskCardActions.close_()}>
            {ASKS_COPY.close}
          </Button>
        ) : null}
        <Button variant="quiet" onClick={() => onBack()}>
          Back
        </Button>
      </div>
    </section>
  );
}

/** Mounted once in the dashboard: the panel while the list or a request from it is open. */
export function AsksPanelHost() {
  const open = useAsksStore((s) => s.isListOpen || s.cardId !== null);
  return open ? <AsksPanel /> : null;
}

/** Leaves the panel, with the request it shows. */
const closePanel = () => (AskCardActions.close(), AsksActions.closeList());
/** From a request back to the boxes it was opened from. */
const backToList = () => (AskCardActions.close(), AsksActions.openList());

function AsksPanel() {
  const s = useAsksStore();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const job = (id: string) => {
    const section = AskJobActions.start(id);
    if (!section) return;
    closePanel();
    // A purchase is bought from the ask's own items: the purchase screen reads them from `ask`.
    void navigate(`/dashboard?tab=${section}${section === "purchases" ? `&ask=${encodeURIComponent(id)}` : ""}`);
  };
  const pastRequests = () => {
    closePanel();
    DashboardActions.navigateTo({ replace: (url) => void navigate(url, { replace: true }), params, section: "askHistory" });
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && (useAsksStore.getState().cardId ? backToList() : closePanel());
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const card = s.cardId ? s.asksMap[s.cardId] : undefined;
  const ids = s.boxIds[s.box];
  return (
    <aside className="asks-panel" role="dialog" aria-modal="false" aria-label={ASKS_COPY.title}>
      <header className="asks-panel-head">
        <h2>{ASKS_COPY.title}</h2>
        <Button variant="quiet" aria-label="Close requests" onClick={closePanel}>
          ✕
        </Button>
      </header>
      {s.waitingOnMe > 0 ? <p className="asks-waiting">{`${ASKS_COPY.count(s.waitingOnMe)} waiting on you`}</p> : null}
      {!s.personId ? null : card ? (
        <AskCard ask={card} me={s.personId} s={s} onJob={job} onBack={backToList} />
      ) : s.cardId && s.cardError ? (
        <p role="alert" className="asks-error">
          {s.cardError}
        </p>
      ) : (
        <>
          <div className="asks-actions">
            <Button variant="secondary" onClick={() => void ReceivedAskActions.open("received")}>
              {ASKS_COPY.received}
            </Button>
            <Button variant="secondary" onClick={() => void ReceivedAskActions.open("buy")}>
              {ASKS_COPY.pleaseBuy}
            </Button>
          </div>
          <div role="tablist" className="asks-tabs">
            {(Object.keys(ASK_BOXES) as AskBox[]).map((b) => (
              <button key={b} type="button" role="tab" aria-selected={s.box === b} onClick={() => AsksActions.openList(b)}>
                {ASK_BOXES[b]}
              </button>
            ))}
          </div>
          <div role="tabpanel">
            {/* The done box holds the recent ones; the whole history, with its filters, is a section of its
                own. Its way there heads the box: below the rows it would move as they arrive, from under a
                click already on its way. */}
            {s.box === "done" ? (
              <Button variant="quiet" className="asks-see-all" onClick={pastRequests}>
                {ASK_HISTORY_COPY.seeAll}
              </Button>
            ) : null}
            {s.error ? (
              <p role="alert" className="asks-error">
                {offline() ? ASKS_COPY.offline : s.error}
              </p>
            ) : null}
            {s.loadedBoxes.includes(s.box) && ids.length === 0 ? <p className="asks-empty">{ASKS_COPY.empty[s.box]}</p> : null}
            <ul className="asks-list">
              {ids.map((id) => (s.asksMap[id] ? <Row key={id} ask={s.asksMap[id]} /> : null))}
            </ul>
          </div>
        </>
      )}
    </aside>
  );
}
