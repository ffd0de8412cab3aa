// The storefront's card: the shop, its partner status, how far set-up has come and what is left, the
// publish or pause control, and the store's link once it is public.
import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { openOutside } from "../native/openOutside";
import { StorefrontActions, useStorefrontStore } from "./storefrontStore";
import {
  READINESS_SECTION, partnerStatus, readinessLabel, readinessScore, storeAddress, type StorefrontSection, type StorefrontSettings,
} from "./storefrontRules";

export const PUBLISH_TEXTS = {
  publish: "Publish store",
  publishing: "Publishing…",
  notReady: "Finish every step to publish",
  live: "Your store is live",
  pause: "Pause store",
  pausing: "Pausing…",
  confirmPause: "Click again to pause",
  pauseHint: "Customers won't find it on the marketplace until you publish again. Your settings stay as they are.",
  copy: "Copy",
  copied: "Link copied",
  open: "Open ↗",
} as const;

/** How long "Click again to pause" waits for the second click. */
const PAUSE_ARM_MS = 4000;

export function StorefrontStatusCard({ shopId, settings, onFix }: { shopId: string; settings: StorefrontSettings; onFix: ((section: StorefrontSection) => void) | null }) {
  const publishing = useStorefrontStore((s) => s.publishing);
  const pausing = useStorefrontStore((s) => s.pausing);
  const [armed, setArmed] = useState(false);
  const score = readinessScore(settings.readiness);
  const partner = partnerStatus(settings);
  const live = settings.profile.is_public;
  const slug = settings.profile.slug;

  useEffect(() => {
    if (!armed) return;
    const t = setTimeout(() => setArmed(false), PAUSE_ARM_MS);
    return () => clearTimeout(t);
  }, [armed]);

  const pause = () => {
    if (!armed) return setArmed(true);
    setArmed(false);
    void StorefrontActions.pause(shopId);
  };

  const copy = async () => {
    if (!slug) return;
    try {
      await navigator.clipboard.writeText(`https://${storeAddress(slug)}`);
      showToast(PUBLISH_TEXTS.copied);
    } catch {
      showToast("Couldn't copy the link", "error");
    }
  };

  return (
    <section className="storefront-card" aria-label="Store status">
      <div className="storefront-card-head">
        <h2>{settings.shop.name || "Your shop"}</h2>
        <span className={`storefront-partner ${partner.active ? "storefront-partner-active" : ""}`}>{partner.label}</span>
      </div>
      <div className="storefront-progress">
        <span>
          {score.text} · {score.percent}%
        </span>
        <div className="storefront-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={score.percent}>
          <span style={{ width: `${score.percent}%` }} />
        </div>
      </div>
      <ul className="storefront-checks">
        {settings.readiness.map((r) => {
          const section = READINESS_SECTION[r.key];
          return (
            <li key={r.key} className={r.met ? "storefront-check-met" : "storefront-check-open"}>
              <span aria-hidden="true">{r.met ? "✓" : "·"}</span>
              {!r.met && section && onFix ? (
                <button type="button" className="storefront-link-button" onClick={() => onFix(section)}>
                  {readinessLabel(r.key)}
                </button>
              ) : (
                <span>{readinessLabel(r.key)}</span>
              )}
            </li>
          );
        })}
      </ul>
      <div className="storefront-publish">
        {live ? (
          <>
            <strong className="storefront-live">{PUBLISH_TEXTS.live}</strong>
            <Button variant={armed ? "danger" : "secondary"} busy={pausing} onClick={pause} disabled={!partner.active}>
              {pausing ? PUBLISH_TEXTS.pausing : armed ? PUBLISH_TEXTS.confirmPause : PUBLISH_TEXTS.pause}
            </Button>
            <p className="storefront-muted">{PUBLISH_TEXTS.pauseHint}</p>
          </>
        ) : (
          <Button busy={publishing} disabled={!score.ready || !partner.active} onClick={() => void StorefrontActions.publish(shopId)}>
            {publishing ? PUBLISH_TEXTS.publishing : score.ready ? PUBLISH_TEXTS.publish : PUBLISH_TEXTS.notReady}
          </Button>
        )}
      </div>
      {live && slug ? (
        <div className="storefront-address">
          <span className="storefront-address-text">{storeAddress(slug)}</span>
          <button type="button" className="storefront-link-button" onClick={() => void copy()}>
            {PUBLISH_TEXTS.copy}
          </button>
          <span aria-hidden="true">·</span>
          <button type="button" className="storefront-link-button" onClick={() => void openOutside(`https://${storeAddress(slug)}`)}>
            {PUBLISH_TEXTS.open}
          </button>
        </div>
      ) : null}
    </section>
  );
}
