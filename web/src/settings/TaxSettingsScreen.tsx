// "Tax": the shop's default rate and whether prices include it. Saved on the server, then on this till.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { EditGate } from "./EditGate";
import { SettingsPage } from "./SettingsPage";
import { SHOP_CONFIG_TEXTS, ShopConfigRepo } from "./shopConfigRepo";
import { TAX_MODE_OPTIONS, initialTaxForm } from "./taxCurrencyRules";
import { TaxSetupCheck } from "./taxSetup";
import { useShopSettingsRow } from "./useShopSettingsRow";
import { PlainError } from "../api/errors";

const UPDATE = 4;
const messageOf = (e: unknown, fallback: string) => (e instanceof Error ? PlainError.own(e, fallback) : fallback);

export function TaxSettingsScreen({ onBack }: { onBack(): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const settings = useShopSettingsRow(shopId);
  const [form, setForm] = useState(() => initialTaxForm(settings));
  const [saving, setSaving] = useState(false);
  useEffect(() => setForm(initialTaxForm(settings)), [settings]);

  // A rate that is none is said beside its box at once, and the save waits for it.
  const said = TaxSetupCheck.refusal(form.rate);
  const save = async () => {
    if (said) return;
    setSaving(true);
    try {
      await ShopConfigRepo.saveTax(shopId, { default_tax_rate: form.rate, tax_mode: form.mode });
      showToast(SHOP_CONFIG_TEXTS.taxSaved);
    } catch (e) {
      showToast(messageOf(e, SHOP_CONFIG_TEXTS.taxFailed), "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsPage title="Tax" subtitle="Default tax applied to new sales" onBack={onBack}>
      <section className="settings-card">
        <label className="settings-field">
          <span>Default Tax Rate</span>
          <span className="settings-suffix">
            <input inputMode="decimal" aria-label="Default Tax Rate" aria-invalid={said ? true : undefined} value={form.rate} onChange={(e) => setForm({ ...form, rate: e.target.value })} />
            %
          </span>
          {said ? <small className="settings-error" role="alert">{said}</small> : null}
        </label>
        <div className="settings-field" role="radiogroup" aria-label="Tax Mode">
          <span>Tax Mode</span>
          <div className="settings-choices">
            {TAX_MODE_OPTIONS.map((o) => (
              <label key={o.value} className={`settings-choice${form.mode === o.value ? " is-on" : ""}`}>
                <input type="radio" name="tax-mode" checked={form.mode === o.value} onChange={() => setForm({ ...form, mode: o.value })} />
                <span>
                  {o.label}
                  <small>{o.description}</small>
                </span>
              </label>
            ))}
          </div>
        </div>
        <div className="settings-actions">
          <EditGate resource="store_settings" mask={UPDATE}>
            <Button onClick={() => void save()} busy={saving} disabled={settings === undefined || said !== null}>
              {saving ? "Saving…" : "Save tax settings"}
            </Button>
          </EditGate>
        </div>
      </section>
    </SettingsPage>
  );
}
