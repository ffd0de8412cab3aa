// "Pricing" in the settings: the markups offered under selling prices (each may belong to a supplier),
// how suggested prices round, and what a blank cost is saved as. Kept on this device; every change is
// stored at once.
import { useEffect, useRef, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { SettingsPage } from "../settings/SettingsPage";
import { SupplierPicker } from "../suppliers/SupplierPicker";
import { Button } from "../ui/Button";
import { PriceMath, ROUND_STEPS } from "./priceMath";
import { PricingFormat } from "./pricingFormat";
import { costGuessRefusal, DEFAULT_COST_GUESS_PERCENT, ROUND_STEP_LABELS, type AddMarkupResult } from "./pricingSettings";
import { PricingSettingsActions, usePricingSettingsStore } from "./pricingSettingsStore";
import { readWhole, shownFigure, typedValue } from "../ui/typedNumbers";
import "./pricingSettings.css";

const ADD_OUTCOMES: Partial<Record<AddMarkupResult, string>> = {
  invalid: "Use a number from 1.01 to 10, like 1.35, or a percent like 35%",
  duplicate: "That markup is already on the list",
  full: "That's the most markups. Remove one first",
};

const ROUNDING_EXAMPLE = 1312.4;
const BLANK_COST_EXAMPLE = 1000;

export function PricingSettingsScreen({ onBack }: { onBack(): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const { settings, shopId: loadedFor } = usePricingSettingsStore();
  const [markupText, setMarkupText] = useState("");
  const [outcome, setOutcome] = useState<string | null>(null);
  const [tying, setTying] = useState<string | null>(null);
  const [percentText, setPercentText] = useState(String(settings.costGuessPercent));

  useEffect(() => {
    if (!shopId || loadedFor === shopId) return;
    const loaded = PricingSettingsActions.load(shopId).costGuessPercent;
    setPercentText(String(loaded));
    percentKept.current = loaded;
  }, [shopId, loadedFor]);

  const add = () => {
    const result = PricingSettingsActions.addMarkup(markupText);
    setOutcome(ADD_OUTCOMES[result] ?? null);
    if (result === "added") setMarkupText("");
  };
  // The percent stored when the box was last left: each keystroke that reads is stored at once, so a
  // refused text puts this back rather than leave the digits typed on the way to it ("15" of "150").
  const percentKept = useRef(settings.costGuessPercent);
  const percentSaid = costGuessRefusal(percentText);
  const changePercent = (text: string) => {
    setPercentText(text);
    const said = costGuessRefusal(text);
    const percent = said === null ? typedValue(readWhole(text)) : null;
    if (percent !== null) PricingSettingsActions.setCostGuessPercent(percent);
    else PricingSettingsActions.setCostGuessPercent(percentKept.current);
  };
  const leavePercent = () => {
    if (percentSaid === null) percentKept.current = usePricingSettingsStore.getState().settings.costGuessPercent;
  };
  const rounded = PriceMath.roundSelling(ROUNDING_EXAMPLE, settings.roundStep) ?? ROUNDING_EXAMPLE;
  // The example stands on the box as typed: none while it is refused, never the percent kept before it.
  const guessed = percentSaid ? null : (PriceMath.guessCost(BLANK_COST_EXAMPLE, PriceMath.ratioOf(settings.costGuessPercent, DEFAULT_COST_GUESS_PERCENT)) ?? 0);

  return (
    <SettingsPage title="Pricing" subtitle="Markups, rounding and the cost guess, on this device" onBack={onBack}>
      <section className="settings-card pricing-settings" aria-label="Markups">
        <h2>Markups</h2>
        <p className="settings-muted">Shown under every selling price once there's a cost. Tie one to a supplier and it comes first on their purchases</p>
        <ul className="pricing-markups">
          {settings.markups.map((m) => (
            <li key={m.id}>
              <strong>×{PricingFormat.number(m.value)}</strong>
              <button type="button" className="pricing-supplier" onClick={() => setTying(m.id)}>
                {m.supplierName ? `For ${m.supplierName}` : "Any supplier"}
              </button>
              {m.supplierId ? (
                <Button variant="quiet" onClick={() => PricingSettingsActions.tieMarkup(m.id, null)}>
                  Any supplier
                </Button>
              ) : null}
              <Button variant="quiet" onClick={() => PricingSettingsActions.removeMarkup(m.id)}>
                Remove
              </Button>
            </li>
          ))}
        </ul>
        <form className="pricing-add" onSubmit={(e) => (e.preventDefault(), add())}>
          <input
            value={markupText}
            placeholder="Add a markup, like 1.35 or 35%"
            aria-label="Add a markup, like 1.35 or 35%"
            onChange={(e) => (setMarkupText(e.target.value), setOutcome(null))}
          />
          <Button onClick={add} disabled={markupText.trim() === ""}>
            Add
          </Button>
        </form>
        {outcome ? <p className="settings-error">{outcome}</p> : null}
      </section>

      <section className="settings-card pricing-settings" aria-label="Rounding">
        <h2>Rounding</h2>
        <label className="pricing-row">
          <span>Round suggested prices up to</span>
          <select value={settings.roundStep} onChange={(e) => PricingSettingsActions.setRoundStep(e.target.value)}>
            {ROUND_STEPS.map((s) => (
              <option key={s} value={s}>
                {ROUND_STEP_LABELS[s]}
              </option>
            ))}
          </select>
        </label>
        <p className="settings-muted">
          A suggestion of {PricingFormat.number(ROUNDING_EXAMPLE)} becomes {PricingFormat.number(rounded)}
        </p>
        {settings.roundStep === "auto" ? (
          <p className="settings-muted">Auto rounds to 1 under 50, 10 under 1,000, 50 under 10,000, then 100</p>
        ) : null}
      </section>

      <section className="settings-card pricing-settings" aria-label="Blank cost">
        <h2>Blank cost</h2>
        <label className="pricing-row">
          <span>Save a blank cost as</span>
          <input className="pricing-percent" inputMode="numeric" aria-invalid={percentSaid ? true : undefined} value={percentText} onChange={(e) => changePercent(e.target.value)} onBlur={leavePercent} />
          <span>%</span>
        </label>
        {percentSaid ? <p className="settings-error" role="alert">{percentSaid}</p> : null}
        <p className="settings-muted">
          A {PricingFormat.money(BLANK_COST_EXAMPLE)} price with no cost saves a cost of {shownFigure(guessed, PricingFormat.money)}
        </p>
      </section>

      <p className="settings-muted">Saved on this device for now</p>

      {tying ? (
        <SupplierPicker
          onPick={(s) => {
            PricingSettingsActions.tieMarkup(tying, { id: s.id, name: s.name });
            setTying(null);
          }}
          onClose={() => setTying(null)}
        />
      ) : null}
    </SettingsPage>
  );
}
