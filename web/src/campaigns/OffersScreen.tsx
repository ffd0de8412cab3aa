// The "Order offers" section: the shop's offers on storefront orders and deliveries as cards (ended
// ones of the last 90 days below the rest), and the side panel that makes or edits one. Always the
// server's. Page thread only.
import { NO_FIGURE } from "../ui/typedNumbers";
import { useCallback, useEffect, useRef, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { OFFER_STATE_LABELS, OFFER_TEMPLATES, OfferForms, type Offer, type OfferForm, type OfferTemplate } from "./offerRules";
import { OffersRepo, type OfferAction } from "./offersRepo";
import { dateTimeField } from "./dateTimeField";
import "./campaigns.css";
import { PlainError } from "../api/errors";

const ARM_MS = 4000;
const day = (iso: string) => new Date(iso).toLocaleString("en-NG", { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" });

export function OffersScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const [offers, setOffers] = useState<Offer[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [editing, setEditing] = useState<Offer | "new" | null>(null);

  const load = useCallback(() => {
    if (!shopId) return;
    OffersRepo.list(shopId)
      .then((o) => (setOffers(o), setFailed(false)))
      .catch(() => setFailed(true));
  }, [shopId]);
  useEffect(load, [load]);

  const open = (offers ?? []).filter((o) => o.state !== "ended");
  const ended = (offers ?? []).filter((o) => o.state === "ended");
  return (
    <main className="screen offers-screen" data-page="Order offers">
      <div className="campaigns-head">
        <h1>Order offers</h1>
        <Button onClick={() => setEditing("new")}>New offer</Button>
      </div>
      {failed ? <p className="campaigns-error">Couldn't load your offers. Check your connection.</p> : null}
      {offers === null && !failed ? (
        <div className="offers-grid">
          {[0, 1, 2].map((i) => (
            <div key={i} className="offers-card offers-card-placeholder" />
          ))}
        </div>
      ) : null}
      {offers && offers.length === 0 ? (
        <div className="offers-card campaigns-empty">
          <strong>No offers yet</strong>
          <span className="campaigns-muted">Try free delivery on bigger orders, or ₦500 off orders over ₦5,000.</span>
          <Button onClick={() => setEditing("new")}>Make an offer</Button>
        </div>
      ) : null}
      <div className="offers-grid">
        {open.map((o) => (
          <OfferCard key={o.id} shopId={shopId!} offer={o} money={money} onEdit={() => setEditing(o)} onChanged={load} />
        ))}
      </div>
      {ended.length > 0 ? (
        <>
          <h2>Ended in the last 90 days</h2>
          <div className="offers-grid">
            {ended.map((o) => (
              <OfferCard key={o.id} shopId={shopId!} offer={o} money={money} onChanged={load} />
            ))}
          </div>
        </>
      ) : null}
      {editing && shopId ? (
        <OfferEditor shopId={shopId} offer={editing === "new" ? null : editing} money={money} onClose={() => setEditing(null)} onSaved={() => (setEditing(null), load())} />
      ) : null}
    </main>
  );
}

/** A button that needs a second press within four seconds; the first turns it red with `armedText`. */
function TwoPress({ label, armedText, onConfirm }: { label: string; armedText: string; onConfirm: () => void }) {
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <Button
      variant="secondary"
      className={armed ? "offers-armed" : undefined}
      onClick={() => {
        if (armed) {
          clearTimeout(timer.current);
          setArmed(false);
          return onConfirm();
        }
        setArmed(true);
        timer.current = setTimeout(() => setArmed(false), ARM_MS);
      }}
    >
      {armed ? armedText : label}
    </Button>
  );
}

function OfferCard({ shopId, offer: o, money, onEdit, onChanged }: { shopId: string; offer: Offer; money: (n: number) => string; onEdit?: () => void; onChanged: () => void }) {
  const title = o.title || OfferForms.previewTitle(o, money);
  const budget = OfferForms.budgetLine(o, money);
  const isEnded = o.state === "ended";
  const run = (work: Promise<unknown>) =>
    void work.then(onChanged).catch((e) => showToast(PlainError.own(e, "Couldn't change the offer."), "error"));
  const act = (a: OfferAction) => run(OffersRepo.act(shopId, o.id, a));
  return (
    <div className="offers-card" data-offer={title}>
      <strong>{title}</strong>
      <small className="campaigns-muted">{OfferForms.usageLine(o)}</small>
      <span className={`campaigns-status campaigns-status-${o.state}`}>{OFFER_STATE_LABELS[o.state] ?? o.state}</span>
      <div className="offers-figures">
        <div>
          <small className="campaigns-muted">Orders</small>
          <strong>{o.uses}</strong>
        </div>
        <div>
          <small className="campaigns-muted">Given off</small>
          <strong>{money(o.spent)}</strong>
        </div>
      </div>
      {budget ? (
        <>
          <div className="offers-bar">
            <span style={{ width: `${budget.percent}%` }} />
          </div>
          <small>{budget.line}</small>
        </>
      ) : null}
      <small className="campaigns-muted">
        {o.state === "scheduled" && o.starts_at ? `Starts ${day(o.starts_at)} · ` : ""}
        {`${isEnded ? "Ended" : "Ends"} ${day(o.ends_at)}`}
      </small>
      {isEnded ? null : (
        <div className="offers-actions">
          <Button variant="quiet" onClick={onEdit}>
            {" Edit"}
          </Button>
          <Button variant="quiet" onClick={() => act(o.status === "paused" ? "resume" : "pause")}>
            {o.status === "paused" ? " Resume" : " Pause"}
          </Button>
          <TwoPress label=" End" armedText="Tap again to end for good" onConfirm={() => act("end")} />
          {o.uses === 0 ? <TwoPress label=" Delete" armedText="Tap again to delete" onConfirm={() => run(OffersRepo.remove(shopId, o.id))} /> : null}
        </div>
      )}
    </div>
  );
}

function OfferEditor({ shopId, offer, money, onClose, onSaved }: { shopId: string; offer: Offer | null; money: (n: number) => string; onClose: () => void; onSaved: () => void }) {
  const [f, setF] = useState<OfferForm>(() => (offer ? OfferForms.fromOffer(offer, money) : OfferForms.blank()));
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<OfferForm>) => setF((old) => ({ ...old, ...patch }));
  const checked = OfferForms.check(f);
  // The title buyers see stands on the boxes: none while one holds what is no number.
  const preview = checked.ok ? OfferForms.previewTitle(checked.body, money) : NO_FIGURE;
  const said = OfferForms.refusals(f);
  const refusal = (k: keyof typeof said) => (said[k] ? <small className="campaigns-error" role="alert">{said[k]}</small> : null);
  const started = offer !== null && (offer.starts_at === null || Date.parse(offer.starts_at) <= Date.now());
  const percent = f.template === "percent_off";

  const save = async () => {
    if (!checked.ok) return setFailure(checked.message);
    setBusy(true);
    try {
      if (offer) await OffersRepo.save(shopId, offer.id, checked.body);
      else await OffersRepo.create(shopId, checked.body);
      showToast(offer ? "Offer saved" : "Offer created");
      onSaved();
    } catch {
      setFailure("Something went wrong. Try again.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <aside className="offers-panel" role="dialog" aria-label={offer ? "Edit offer" : "New offer"}>
      <h2>{offer ? "Edit offer" : "New offer"}</h2>
      <label>
        Offer
        <select value={f.template} onChange={(e) => set({ template: e.target.value as OfferTemplate })}>
          {OFFER_TEMPLATES.map((t) => (
            <option key={t.id} value={t.id}>
              {t.title}
            </option>
          ))}
        </select>
        <small className="campaigns-muted">{OFFER_TEMPLATES.find((t) => t.id === f.template)?.hint}</small>
      </label>
      {f.template === "free_delivery" ? null : (
        <label>
          {percent ? "Percent off" : "Amount off (₦)"}
          <input inputMode="decimal" value={f.value} onChange={(e) => set({ value: e.target.value })} />
        </label>
      )}
      <label>
        Orders over (₦)
        <input inputMode="decimal" aria-invalid={said.minSubtotal ? true : undefined} value={f.minSubtotal} onChange={(e) => set({ minSubtotal: e.target.value })} />
        {refusal("minSubtotal")}
      </label>
      {percent ? (
        <label>
          Most off per order (₦)
          <input inputMode="decimal" aria-invalid={said.maxDiscount ? true : undefined} value={f.maxDiscount} onChange={(e) => set({ maxDiscount: e.target.value })} />
          {refusal("maxDiscount")}
        </label>
      ) : null}
      <label>
        Starts
        {started ? <span>Already started</span> : <input type="datetime-local" value={dateTimeField(f.startsAt)} onChange={(e) => set({ startsAt: e.target.value ? new Date(e.target.value) : null })} />}
      </label>
      <label>
        Ends
        <input type="datetime-local" value={dateTimeField(f.endsAt)} onChange={(e) => set({ endsAt: e.target.value ? new Date(e.target.value) : null })} />
      </label>
      <p>{`Buyers see ${f.title.trim() || preview}`}</p>
      <label className="offers-check">
        <input type="checkbox" checked={f.needsCode} onChange={(e) => set({ needsCode: e.target.checked })} />
        Needs a code
      </label>
      {f.needsCode ? (
        <label>
          <small className="campaigns-muted">Only buyers who type the code get it</small>
          <input placeholder="e.g. WELCOME500" value={f.code} onChange={(e) => set({ code: e.target.value })} />
        </label>
      ) : (
        <small className="campaigns-muted">Off: applies by itself to every order that qualifies</small>
      )}
      <details>
        <summary>More options</summary>
        <label>
          Total budget (₦)
          <input inputMode="decimal" placeholder="No budget" aria-invalid={said.budget ? true : undefined} value={f.budget} onChange={(e) => set({ budget: e.target.value })} />
          <small className="campaigns-muted">Ends when this much is given off</small>
          {refusal("budget")}
        </label>
        <label>
          Uses per buyer
          <input inputMode="numeric" placeholder="No limit" aria-invalid={said.perBuyerLimit ? true : undefined} value={f.perBuyerLimit} onChange={(e) => set({ perBuyerLimit: e.target.value })} />
          {refusal("perBuyerLimit")}
        </label>
        <label className="offers-check">
          <input type="checkbox" checked={f.firstOrderOnly} onChange={(e) => set({ firstOrderOnly: e.target.checked })} />
          First order only
        </label>
        <small className="campaigns-muted">For buyers who haven't ordered on Brenvik yet</small>
      </details>
      {failure ? <p className="campaigns-error">{failure}</p> : null}
      <div className="offers-actions">
        <Button variant="secondary" onClick={onClose}>
          Cancel
        </Button>
        <Button busy={busy} onClick={() => void save()}>
          Save offer
        </Button>
      </div>
    </aside>
  );
}
