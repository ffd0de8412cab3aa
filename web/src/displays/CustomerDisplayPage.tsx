// The page in the customer-display window: it draws the till's snapshots and rotates their slides.
// It has no data of its own and runs none of the till's start-up.
import { useEffect, useRef } from "react";
import { MediaDescriptors, type MediaDescriptor } from "../media/descriptors";
import { mediaBase } from "../media/mediaBase";
import { UnifiedImage } from "../media/UnifiedImage";
import { CustomerScreenFeed, nextSlide, slideCount, slideIntervalMs, useCustomerScreenStore } from "./customerDisplayFeed";
import type { CustomerScreenSnapshot, PromoItem, ScreenLine, ScreenSlide, ShowcaseItem } from "./customerDisplayTypes";
import "./customerDisplay.css";

const img = (path: string | null | undefined, variant: "large" | "medium"): MediaDescriptor | null =>
  MediaDescriptors.fromImgPath({ path, variant }, mediaBase());

const initial = (name: string) => name.trim().charAt(0).toUpperCase();

function Logo({ shop }: { shop: CustomerScreenSnapshot["shop"] }) {
  const logo = MediaDescriptors.shopLogo({ logo_key: shop.logoKey, variant: "medium" });
  return logo ? <UnifiedImage className="cds-logo" descriptor={logo} alt={shop.name} /> : <span className="cds-logo cds-initial">{initial(shop.name)}</span>;
}

function Welcome({ shop, large }: { shop: CustomerScreenSnapshot["shop"]; large?: boolean }) {
  return (
    <div className={`cds-welcome${large ? " cds-welcome-large" : ""}`}>
      <Logo shop={shop} />
      <div className="cds-shop-name">{shop.name}</div>
      <div className="cds-message">{shop.message}</div>
    </div>
  );
}

function ItemPicture({ item, variant }: { item: { name: string; imgPath: string | null }; variant: "large" | "medium" }) {
  const d = img(item.imgPath, variant);
  return d ? <UnifiedImage className="cds-item-img" descriptor={d} alt={item.name} /> : <span className="cds-item-img cds-initial">{initial(item.name)}</span>;
}

function PromoItems({ items }: { items: PromoItem[] }) {
  return (
    <div className="cds-promo-items">
      {items.map((it) => (
        <div key={it.id} className="cds-promo-item">
          <ItemPicture item={it} variant="medium" />
          <div className="cds-promo-item-name">{it.name}</div>
          <div className="cds-now">{it.now}</div>
          <s className="cds-was">{it.was}</s>
        </div>
      ))}
    </div>
  );
}

function Slide({ slide }: { slide: ScreenSlide }) {
  if (slide.kind === "banner") {
    return <UnifiedImage key={slide.id} className="cds-slide cds-banner" descriptor={img(slide.imageKey, "large")} alt={slide.label ?? "Banner"} />;
  }
  const banner = img(slide.bannerKey, "large");
  return (
    <div key={slide.id} className="cds-slide cds-promo">
      {banner ? <UnifiedImage className="cds-promo-banner" descriptor={banner} alt={slide.name} /> : null}
      {slide.offer ? <div className="cds-offer">{slide.offer}</div> : null}
      {slide.name ? <div className="cds-promo-name">{slide.name}</div> : null}
      {slide.description ? <div className="cds-promo-description">{slide.description}</div> : null}
      {slide.ends ? <div className="cds-ends">{slide.ends}</div> : null}
      <PromoItems items={slide.items.slice(0, banner ? 3 : 4)} />
    </div>
  );
}

function Showcase({ s, item }: { s: CustomerScreenSnapshot; item: ShowcaseItem }) {
  return (
    <div className="cds-showcase">
      <Welcome shop={s.shop} />
      <div key={item.id} className="cds-showcase-item">
        <ItemPicture item={item} variant="large" />
        <div className="cds-showcase-name">{item.name}</div>
      </div>
    </div>
  );
}

function IdleView({ s, index }: { s: CustomerScreenSnapshot; index: number }) {
  const slide = s.slides[index];
  if (slide) {
    const footer = slide.kind === "banner" && slide.label ? slide.label : s.shop.message;
    return (
      <div className="cds-idle">
        <Slide slide={slide} />
        <div className="cds-footer">
          <Logo shop={s.shop} />
          <span className="cds-shop-name">{s.shop.name}</span>
          <span className="cds-footer-text">{footer}</span>
          {s.slides.length > 1 ? (
            <span className="cds-dots">
              {s.slides.map((x, i) => (
                <span key={x.id + ":" + i} className={`cds-dot${i === index ? " cds-dot-on" : ""}`} />
              ))}
            </span>
          ) : null}
        </div>
      </div>
    );
  }
  const item = s.showcase[index];
  if (item) return <Showcase s={s} item={item} />;
  return <Welcome shop={s.shop} large />;
}

function Lines({ s }: { s: CustomerScreenSnapshot }) {
  const latestRef = useRef<HTMLLIElement>(null);
  useEffect(() => {
    latestRef.current?.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
  }, [s.latestId, s.lines.length]);
  return (
    <ul className="cds-lines">
      {s.lines.map((l: ScreenLine) => (
        <li key={l.id} ref={l.id === s.latestId ? latestRef : undefined} className={`cds-line${l.id === s.latestId ? " cds-line-latest" : ""}`}>
          <div className="cds-line-name">{l.name}</div>
          <div className="cds-line-detail">
            {l.detail}
            {l.note ? ` · ${l.note}` : ""}
          </div>
          <div className="cds-line-total">{l.total}</div>
        </li>
      ))}
    </ul>
  );
}

function Row({ label, value, big }: { label: string; value: string | null; big?: boolean }) {
  if (value === null) return null;
  return (
    <div className={`cds-row${big ? " cds-row-big" : ""}`}>
      <span>{label}</span>
      <span>{value}</span>
    </div>
  );
}

function CartSide({ s, index }: { s: CustomerScreenSnapshot; index: number }) {
  const latest = s.lines.find((l) => l.id === s.latestId) ?? null;
  const tile = s.promoTiles[index] ?? null;
  return (
    <>
      {latest ? (
        <div key={latest.id + latest.detail} className="cds-card cds-latest">
          <div className="cds-caption">Just added</div>
          {latest.imgPath ? <ItemPicture item={latest} variant="medium" /> : null}
          <div className="cds-latest-name">{latest.name}</div>
          <div className="cds-line-detail">{latest.detail}</div>
          {latest.note ? <div className="cds-note">{latest.note}</div> : null}
        </div>
      ) : null}
      <div className="cds-card cds-totals">
        <Row label="Subtotal" value={s.summary.subtotal} />
        <Row label="You save" value={s.summary.savings} />
        <Row label="Tax" value={s.summary.tax} />
        <Row label="Total" value={s.summary.total} big />
      </div>
      {tile ? (
        <div key={tile.id} className="cds-card cds-tile">
          <div className="cds-caption">{tile.promoName}</div>
          <div className="cds-offer">{tile.offer}</div>
          <ItemPicture item={tile.item} variant="medium" />
          <div className="cds-promo-item-name">{tile.item.name}</div>
          <div className="cds-now">{tile.item.now}</div>
          <s className="cds-was">{tile.item.was}</s>
        </div>
      ) : null}
    </>
  );
}

function PaySide({ s }: { s: CustomerScreenSnapshot }) {
  const p = s.pay;
  if (!p) return null;
  return (
    <div className="cds-card cds-pay">
      <div className="cds-caption">To pay</div>
      <div className="cds-big">{p.total}</div>
      {p.method ? <div className="cds-method">{p.method}</div> : null}
      <Row label="You save" value={s.summary.savings} />
      <Row label="Paid" value={p.paid} />
      <Row label="Left to pay" value={p.left} />
      <Row label="Cash given" value={p.given} />
      <Row label="Your change" value={p.change} big />
      {p.transfer ? (
        <div className="cds-transfer">
          <div className="cds-caption">Pay by transfer</div>
          <div className="cds-big">{p.transfer.accountNo}</div>
          {p.transfer.bank ? <div>{p.transfer.bank}</div> : null}
          <div>{p.transfer.accountName}</div>
        </div>
      ) : null}
    </div>
  );
}

function CartView({ s, index }: { s: CustomerScreenSnapshot; index: number }) {
  return (
    <div className="cds-cart">
      {s.customerName ? <div className="cds-hi">Hi, {s.customerName}</div> : null}
      <div className="cds-cart-body">
        <div className="cds-cart-list">
          <div className="cds-caption">
            Your items <span className="cds-count">{s.summary.count}</span>
          </div>
          <Lines s={s} />
        </div>
        <div className="cds-side">{s.phase === "pay" ? <PaySide s={s} /> : <CartSide s={s} index={index} />}</div>
      </div>
    </div>
  );
}

function ThanksView({ s }: { s: CustomerScreenSnapshot }) {
  const t = s.thanks;
  return (
    <div className="cds-thanks">
      <div className="cds-thanks-title">Thank you</div>
      {t ? <div className="cds-paid">You paid {t.total}</div> : null}
      {t?.change ? (
        <div className="cds-change">
          Your change <span className="cds-big">{t.change}</span>
        </div>
      ) : null}
      {s.shop.name ? <div className="cds-again">See you again at {s.shop.name}</div> : null}
    </div>
  );
}

function View({ s, index }: { s: CustomerScreenSnapshot; index: number }) {
  if (s.phase === "idle") return <IdleView s={s} index={index} />;
  if (s.phase === "thanks") return <ThanksView s={s} />;
  return <CartView s={s} index={index} />;
}

/** One snapshot as the window draws it, at the given slide. */
export function CustomerScreenView({ snapshot, index }: { snapshot: CustomerScreenSnapshot | null; index: number }) {
  const light = snapshot?.theme === "light";
  return (
    <div className={`customer-screen${light ? " customer-screen-light" : ""}`} data-phase={snapshot?.phase ?? "waiting"}>
      {snapshot ? (
        <div key={snapshot.phase} className="cds-view">
          <View s={snapshot} index={index} />
        </div>
      ) : null}
    </div>
  );
}

export function CustomerDisplayPage() {
  const snapshot = useCustomerScreenStore((st) => st.snapshot);
  const index = useCustomerScreenStore((st) => st.slideIndex);
  const count = slideCount(snapshot);
  const every = slideIntervalMs(snapshot);

  useEffect(() => CustomerScreenFeed.start(), []);
  useEffect(() => {
    if (count < 2) return;
    const t = setInterval(nextSlide, every);
    return () => clearInterval(t);
  }, [count, every]);

  return <CustomerScreenView snapshot={snapshot} index={index} />;
}
