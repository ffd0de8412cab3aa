// The "Online store" section: the store's status card with publishing, then its settings in sections
// that fold open and shut. A shop that is not an approved partner sees the sections covered by the
// way to become one.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { STOCK_RESERVE } from "../selling/stockReserve";
import { ONLINE_EXPIRY } from "./onlineExpiry";
import { OnlineExpiryControl } from "./OnlineExpiryControl";
import { openOutside } from "../native/openOutside";
import { StockReserveControl } from "./StockReserveControl";
import { StorefrontBanners } from "./StorefrontBanners";
import { StorefrontCategories } from "./StorefrontCategories";
import { StorefrontDetailsForm } from "./StorefrontDetailsForm";
import { StorefrontLocations } from "./StorefrontLocations";
import { StorefrontLogo } from "./StorefrontLogo";
import { StorefrontPayout } from "./StorefrontPayout";
import { StorefrontStatusCard } from "./StorefrontStatusCard";
import { StorefrontActions, useStorefrontStore } from "./storefrontStore";
import { PARTNER_TEXTS, applicationUrl, partnerStatus, type StorefrontSection, type StorefrontSettings } from "./storefrontRules";
import "./storefront.css";

export const STOREFRONT_HEAD = {
  kicker: "Storefront settings",
  title: "Online store",
  intro: "Set up your shop's page on the Brenvik marketplace.",
} as const;

type FoldId = StorefrontSection | "reserve" | "expiry" | "payout";

const FOLDS: Array<[FoldId, string]> = [
  ["details", "Shop Identity"],
  ["logo", "Logo"],
  ["banners", "Banners"],
  ["locations", "Locations"],
  ["categories", "Categories"],
  ["reserve", STOCK_RESERVE.title],
  ["expiry", ONLINE_EXPIRY.title],
  ["payout", "Payout"],
];

function Fold({ id, title, open, onToggle, children }: { id: FoldId; title: string; open: boolean; onToggle(): void; children: ReactNode }) {
  return (
    <section className="storefront-fold" id={`storefront-${id}`}>
      <button type="button" className="storefront-fold-head" aria-expanded={open} onClick={onToggle}>
        <span>{title}</span>
        <span aria-hidden="true">{open ? "▾" : "▸"}</span>
      </button>
      {open ? <div className="storefront-fold-body">{children}</div> : null}
    </section>
  );
}

function PartnerCover({ settings }: { settings: StorefrontSettings }) {
  const { offer } = partnerStatus(settings);
  const apply = () => void openOutside(applicationUrl(settings.shop.public_id ?? ""));
  return (
    <div className="storefront-cover">
      <div className="storefront-cover-card">
        <h2>{PARTNER_TEXTS.coverTitle}</h2>
        <p>{PARTNER_TEXTS.coverBody}</p>
        {offer === "sent" ? <p>{PARTNER_TEXTS.sent}</p> : null}
        {offer === "wait" ? <p className="storefront-muted">{PARTNER_TEXTS.wait}</p> : null}
        {offer === "start" || offer === "continue" ? <Button onClick={apply}>{offer === "start" ? PARTNER_TEXTS.start : PARTNER_TEXTS.continue}</Button> : null}
      </div>
    </div>
  );
}

function Sections({ shopId, settings }: { shopId: string; settings: StorefrontSettings }) {
  const [open, setOpen] = useState<ReadonlySet<FoldId>>(() => new Set<FoldId>(["details"]));
  const toggle = (id: FoldId) => setOpen((s) => (s.has(id) ? new Set([...s].filter((x) => x !== id)) : new Set([...s, id])));
  const wanted = useRef<FoldId | null>(null);

  useEffect(() => {
    const id = wanted.current;
    wanted.current = null;
    if (id) document.getElementById(`storefront-${id}`)?.scrollIntoView({ block: "start", behavior: "smooth" });
  });

  // A readiness check's link opens the section that fixes it.
  useEffect(() => {
    const onFix = (e: Event) => {
      const id = (e as CustomEvent<FoldId>).detail;
      wanted.current = id;
      setOpen((s) => new Set([...s, id]));
    };
    window.addEventListener("storefront:fix", onFix);
    return () => window.removeEventListener("storefront:fix", onFix);
  }, []);

  const body: Record<FoldId, () => ReactNode> = {
    details: () => <StorefrontDetailsForm key={shopId} shopId={shopId} settings={settings} />,
    logo: () => <StorefrontLogo shopId={shopId} logoKey={settings.shop.logo_key} />,
    banners: () => <StorefrontBanners shopId={shopId} banners={settings.banners} />,
    locations: () => <StorefrontLocations shopId={shopId} locations={settings.locations} />,
    categories: () => <StorefrontCategories shopId={shopId} categories={settings.categories} />,
    reserve: () => <StockReserveControl shopId={shopId} />,
    expiry: () => <OnlineExpiryControl scope={{ kind: "shop", shopId }} />,
    payout: () => <StorefrontPayout payout={settings.payout} />,
  };
  return (
    <div className="storefront-folds">
      {FOLDS.map(([id, title]) => (
        <Fold key={id} id={id} title={title} open={open.has(id)} onToggle={() => toggle(id)}>
          {body[id]()}
        </Fold>
      ))}
    </div>
  );
}

function StorefrontView({ shopId }: { shopId: string }) {
  const settings = useStorefrontStore((s) => (s.shopId === shopId ? s.settings : null));
  const loadError = useStorefrontStore((s) => (s.shopId === shopId ? s.loadError : null));
  useEffect(() => {
    void StorefrontActions.load(shopId);
  }, [shopId]);

  if (!settings) {
    return loadError ? (
      <div className="storefront-failed">
        <p className="storefront-error">{loadError}</p>
        <Button variant="secondary" onClick={() => void StorefrontActions.load(shopId)}>
          Try again
        </Button>
      </div>
    ) : (
      <p className="storefront-muted">Loading…</p>
    );
  }
  const partner = partnerStatus(settings);
  const fix = (section: StorefrontSection) => window.dispatchEvent(new CustomEvent("storefront:fix", { detail: section }));
  return (
    <>
      <StorefrontStatusCard shopId={shopId} settings={settings} onFix={partner.active ? fix : null} />
      <div className="storefront-covered">
        {partner.active ? (
          <Sections shopId={shopId} settings={settings} />
        ) : (
          <>
            <div className="storefront-folds storefront-inert" aria-hidden="true" inert>
              {FOLDS.map(([id, title]) => (
                <div key={id} className="storefront-fold storefront-fold-head">
                  <span>{title}</span>
                  <span>▸</span>
                </div>
              ))}
            </div>
            <PartnerCover settings={settings} />
          </>
        )}
      </div>
    </>
  );
}

export function StorefrontScreen() {
  const shopId = useShopStore((s) => s.shopId);
  return (
    <main className="screen storefront-screen" data-page="Storefront">
      <header className="storefront-head">
        <span className="storefront-kicker">{STOREFRONT_HEAD.kicker}</span>
        <h1>{STOREFRONT_HEAD.title}</h1>
        <p className="storefront-muted">{STOREFRONT_HEAD.intro}</p>
      </header>
      {shopId ? <StorefrontView shopId={shopId} /> : null}
    </main>
  );
}
