// The price checker kiosk's one screen: the idle prompt with the shop's promotions, the answer to a
// scan, and the exit held down for 1.5 seconds with its sign-out question. The view is pure; the
// host owns the key listener, the promotion timers and the exit's hold timer, all stopped on unmount.
import { useEffect, useRef, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { PriceCheckScreen, usePriceCheckStore, type PriceCheckerShop } from "./priceCheckerMode";
import { PriceCheckScreenRemoteRepo, type PriceCheckPromo } from "./priceCheckerRepo";
import { PRICE_CHECK, PRICE_CHECK_TEXTS, PriceCheckRules, type PriceCheckView } from "./priceCheckerRules";
import { playPriceCheckTone } from "./priceCheckerTone";
import type { Money } from "./voidRules";

export interface PriceCheckerViewProps {
  shopName: string;
  isChecking: boolean;
  result: PriceCheckView | null;
  promo: PriceCheckPromo | null;
  money: Money;
  now: Date;
  askExit: boolean;
  onExitCancel(): void;
  onExitConfirm(): void;
}

function PromoCard({ promo, money, now }: { promo: PriceCheckPromo; money: Money; now: Date }) {
  const ends = promo.ends_at ? PriceCheckRules.promoEnds(promo.ends_at, now) : null;
  const offer = PriceCheckRules.offerText(promo.offer, money);
  return (
    <section className="price-check-promo">
      <h2>{promo.name}</h2>
      {offer ? <p>{offer}</p> : null}
      {ends ? <p>{ends}</p> : null}
      <ul>
        {promo.items.slice(0, PRICE_CHECK.promoItems).map((item, i) => {
          const p = PriceCheckRules.promoItemPrices(item, money);
          return (
            <li key={i}>
              {item.name} · {p.price}
              {p.oldPrice ? <s> {p.oldPrice}</s> : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export function PriceCheckerView(props: PriceCheckerViewProps) {
  const { result } = props;
  return (
    <main className="price-check" aria-live="polite">
      <header data-toast-place>{props.shopName}</header>
      {result ? (
        <section className="price-check-result">
          <h1>{result.title}</h1>
          {result.hint ? <p>{result.hint}</p> : null}
          {result.offer ? <p>{result.offer}</p> : null}
          {result.price ? <p className="price-check-price">{result.price}</p> : null}
          {result.oldPrice ? <s>{result.oldPrice}</s> : null}
          {result.lines.length > 0 ? (
            <ul>
              {result.lines.map((l, i) => (
                <li key={i}>
                  {l.name} {l.oldPrice ? <s>{l.oldPrice}</s> : null} {l.price}
                </li>
              ))}
            </ul>
          ) : null}
        </section>
      ) : (
        <section className="price-check-idle">
          <h1>{props.isChecking ? PRICE_CHECK_TEXTS.checking : PRICE_CHECK_TEXTS.idle}</h1>
          <p>{PRICE_CHECK_TEXTS.idleHint}</p>
          {props.promo ? <PromoCard promo={props.promo} money={props.money} now={props.now} /> : null}
        </section>
      )}
      {props.askExit ? (
        <Dialog
          title={PRICE_CHECK_TEXTS.exitTitle}
          onDismiss={props.onExitCancel}
          actions={
            <>
              <Button variant="secondary" onClick={props.onExitCancel}>
                {PRICE_CHECK_TEXTS.exitCancel}
              </Button>
              <Button variant="danger" onClick={props.onExitConfirm}>
                {PRICE_CHECK_TEXTS.exitConfirm}
              </Button>
            </>
          }
        >
          <p>{PRICE_CHECK_TEXTS.exitBody}</p>
        </Dialog>
      ) : null}
    </main>
  );
}

export function PriceCheckerHost({ shop, money, onSignOut }: { shop: PriceCheckerShop; money: Money; onSignOut(): void }) {
  const { isChecking, result } = usePriceCheckStore();
  const [promos, setPromos] = useState<PriceCheckPromo[]>([]);
  const [idleSince, setIdleSince] = useState(() => Date.now());
  const [now, setNow] = useState(() => new Date());
  const [askExit, setAskExit] = useState(false);
  const hold = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    const take = PriceCheckRules.collector();
    const onKey = (e: KeyboardEvent) => {
      const code = take(e);
      if (code) void PriceCheckScreen.check(shop.id, code, money, playPriceCheckTone);
    };
    // Heard before the focused control: a scanner's Enter is kept from the control it would press
    // (`listenForScanPresses`), and still ends the code here.
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [shop.id, money]);

  useEffect(() => {
    const load = () => void PriceCheckScreenRemoteRepo.get(shop.id).then((s) => setPromos(s.promos), () => {});
    load();
    const reload = setInterval(load, PRICE_CHECK.promosReloadMs);
    const tick = setInterval(() => setNow(new Date()), PRICE_CHECK.promoEveryMs);
    return () => {
      clearInterval(reload);
      clearInterval(tick);
    };
  }, [shop.id]);

  useEffect(() => {
    if (!result && !isChecking) setIdleSince(Date.now());
  }, [result, isChecking]);

  useEffect(() => () => {
    if (hold.current) clearTimeout(hold.current);
  }, []);

  const index = PriceCheckRules.promoIndex(promos.length, now.getTime() - idleSince);
  const release = () => {
    if (hold.current) clearTimeout(hold.current);
    hold.current = null;
  };
  return (
    <>
      <PriceCheckerView
        shopName={shop.name}
        isChecking={isChecking}
        result={result}
        promo={index === null ? null : promos[index]!}
        money={money}
        now={now}
        askExit={askExit}
        onExitCancel={() => setAskExit(false)}
        onExitConfirm={onSignOut}
      />
      <button
        type="button"
        className="price-check-exit"
        aria-label="Exit"
        onPointerDown={() => {
          release();
          hold.current = setTimeout(() => setAskExit(true), PRICE_CHECK.exitHoldMs);
        }}
        onPointerUp={release}
        onPointerLeave={release}
      >
        <PowerIcon />
      </button>
    </>
  );
}

/** The power sign, drawn rather than written: the fonts a till has may lack its character. */
function PowerIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round">
      <path d="M8 1.8v6M4.6 4a5.2 5.2 0 1 0 6.8 0" />
    </svg>
  );
}
