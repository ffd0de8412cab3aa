// How close to expiry units stop selling online, for the shop (over the marketplace's default) or for
// one product (over the shop's). A change shows at once and is saved; when the latest save fails the
// earlier value comes back.
import { useEffect, useRef, useState } from "react";
import { Button } from "../ui/Button";
import { ONLINE_EXPIRY, OnlineExpiryRules } from "./onlineExpiry";
import { OnlineExpiryRemoteRepo } from "./storefrontRepo";
import "./storefront.css";

type Scope = { kind: "shop"; shopId: string } | { kind: "product"; shopId: string; itemId: string };

interface Loaded {
  own: number | null;
  /** What applies without a value of its own: the default for a shop, the shop's for a product. */
  inherited: number;
  enabled: boolean;
}

async function load(s: Scope): Promise<Loaded> {
  if (s.kind === "shop") {
    const a = await OnlineExpiryRemoteRepo.shop(s.shopId);
    return { own: a.days, inherited: a.defaultDays, enabled: a.enabled };
  }
  const a = await OnlineExpiryRemoteRepo.product(s.shopId, s.itemId);
  return { own: a.days, inherited: a.shopDays, enabled: a.enabled };
}

const save = (s: Scope, days: number | null) =>
  s.kind === "shop" ? OnlineExpiryRemoteRepo.setShop(s.shopId, days) : OnlineExpiryRemoteRepo.setProduct(s.shopId, s.itemId, days);

export function OnlineExpiryControl({ scope }: { scope: Scope }) {
  const [state, setState] = useState<Loaded | null>(null);
  const [failed, setFailed] = useState(false);
  const seq = useRef(0);
  const key = scope.kind === "shop" ? scope.shopId : `${scope.shopId}/${scope.itemId}`;
  useEffect(() => {
    let live = true;
    load(scope).then((l) => live && setState(l)).catch(() => live && setState(null));
    return () => {
      live = false;
    };
    // The scope's identity is its key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  if (!state || !state.enabled) return null;

  const value = state.own ?? state.inherited;
  const set = async (own: number | null) => {
    const mine = ++seq.current;
    const before = state;
    setFailed(false);
    setState({ ...state, own });
    try {
      await save(scope, own);
    } catch {
      if (mine !== seq.current) return;
      setState(before);
      setFailed(true);
    }
  };
  const sooner = OnlineExpiryRules.sooner(value);
  const further = OnlineExpiryRules.further(value);
  const product = scope.kind === "product";

  return (
    <div className="storefront-expiry">
      <span className="storefront-expiry-label">{product ? ONLINE_EXPIRY.productLabel : ONLINE_EXPIRY.shopLabel}</span>
      <div className="storefront-stepper">
        <Button variant="secondary" aria-label={ONLINE_EXPIRY.sooner} title={ONLINE_EXPIRY.sooner} disabled={sooner === null} onClick={() => sooner !== null && void set(sooner)}>
          −
        </Button>
        <strong>{product ? OnlineExpiryRules.productValueText(state.own, state.inherited) : OnlineExpiryRules.valueText(value)}</strong>
        <Button variant="secondary" aria-label={ONLINE_EXPIRY.further} title={ONLINE_EXPIRY.further} disabled={further === null} onClick={() => further !== null && void set(further)}>
          +
        </Button>
        {state.own !== null ? (
          <button type="button" className="storefront-link-button" onClick={() => void set(null)}>
            {product ? ONLINE_EXPIRY.useShop : ONLINE_EXPIRY.useDefault}
          </button>
        ) : null}
      </div>
      <p className="storefront-muted">{OnlineExpiryRules.note(value)}</p>
      {failed ? <p className="storefront-error">{ONLINE_EXPIRY.saveFailed}</p> : null}
    </div>
  );
}
