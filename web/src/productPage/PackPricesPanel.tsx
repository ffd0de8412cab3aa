// The pack prices of a saved product or one of its variants, written through the pricing tiers store
// (always against the server, read back after a lost answer).
import { useEffect, useState } from "react";
import { PriceTiersActions, usePriceTiersStore } from "../pricing/priceTiersStore";
import { PRICE_TIER_INITIAL_VALUES, type PriceTierValues } from "../pricing/priceTierRules";
import { PricingFormat } from "../pricing/pricingFormat";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";

export function PackPricesPanel({ shopId, itemId, variants }: { shopId: string; itemId: string; variants: Array<{ id: string; name: string }> }) {
  const [optionId, setOptionId] = useState<string | null>(variants[0]?.id ?? null);
  const [values, setValues] = useState<PriceTierValues>(PRICE_TIER_INITIAL_VALUES);
  const [error, setError] = useState<string | null>(null);
  const { tiers, measurements, busy, loadError } = usePriceTiersStore();
  useEffect(() => {
    void PriceTiersActions.open({ shopId, itemId, optionId }, { canSeeCosts: true });
  }, [shopId, itemId, optionId]);

  const add = async () => {
    const out = await PriceTiersActions.save(values, null);
    if (out.ok) {
      setValues(PRICE_TIER_INITIAL_VALUES);
      setError(null);
      if (out.title) showToast(out.note ? `${out.title}. ${out.note}` : out.title);
    } else if (out.kind !== "busy") setError(out.message);
  };
  const packs = tiers.filter((t) => !t.isBase);
  return (
    <section className="product-page-section" aria-label="Pack prices">
      <h2>Pack prices</h2>
      {variants.length > 0 ? (
        <label className="product-page-field">
          <span>Variant</span>
          <select value={optionId ?? ""} onChange={(e) => setOptionId(e.target.value || null)}>
            {variants.map((v) => (
              <option key={v.id} value={v.id}>{v.name}</option>
            ))}
          </select>
        </label>
      ) : null}
      {loadError ? <p className="product-page-error">{loadError}</p> : null}
      <ul className="product-page-tiers">
        {packs.map((t) => (
          <li key={t.id}>
            <span>{t.measurementName || "Pack"} of {t.multiplier}</span>
            <span>{PricingFormat.money(t.sellingPrice)}</span>
            <Button variant="quiet" disabled={busy} onClick={() => void PriceTiersActions.remove(t).then((o) => o.ok && o.title && showToast(o.title))}>Remove</Button>
          </li>
        ))}
      </ul>
      <div className="product-page-row">
        <label className="product-page-field">
          <span>Unit</span>
          <select aria-label="Pack unit" value={values.measurementId ?? ""} onChange={(e) => setValues({ ...values, measurementId: e.target.value || null })}>
            <option value="">Pick a unit</option>
            {measurements.map((m) => (
              <option key={m.id} value={m.id}>{m.name}</option>
            ))}
          </select>
        </label>
        <label className="product-page-field">
          <span>Items in the pack</span>
          <input inputMode="numeric" value={values.pack} onChange={(e) => setValues({ ...values, pack: e.target.value })} />
        </label>
        <label className="product-page-field">
          <span>Pack price</span>
          <input inputMode="decimal" value={values.price} onChange={(e) => setValues({ ...values, price: e.target.value })} />
        </label>
        <label className="product-page-field">
          <span>Pack cost</span>
          <input inputMode="decimal" value={values.cost} onChange={(e) => setValues({ ...values, cost: e.target.value })} />
        </label>
      </div>
      {error ? <p className="product-page-error" role="alert">{error}</p> : null}
      <Button variant="secondary" busy={busy} onClick={() => void add()}>Add pack price</Button>
    </section>
  );
}
