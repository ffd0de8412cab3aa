// "Global Tax Settings": the shop's default tax rate and mode, which products in the "Global" mode use.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { GlobalTaxSettingsRepo } from "./taxCategoryRepo";
import { TAX_SETUP_TEXTS, TaxSetupCheck, globalTaxForm } from "./taxSetup";
import { PlainError } from "../api/errors";

const MODES = [
  { value: "exclusive", label: "Exclusive", description: "Tax is added on top of the selling price. Customer pays price + tax." },
  { value: "inclusive", label: "Inclusive", description: "Tax is already built into the selling price. No extra charge to customer." },
  { value: "none", label: "None", description: "No tax is applied by default. Can still be overridden per category." },
] as const;

export function GlobalTaxDialog({ shopId, settings, onClose }: { shopId: string; settings: Record<string, unknown> | null | undefined; onClose(): void }) {
  const [form, setForm] = useState(() => globalTaxForm(settings));
  const [busy, setBusy] = useState(false);
  const said = form.mode === "none" ? null : TaxSetupCheck.refusal(form.rate);
  const save = async () => {
    if (said) return;
    setBusy(true);
    try {
      await GlobalTaxSettingsRepo.save(shopId, form.rate, form.mode);
      showToast(TAX_SETUP_TEXTS.globalSaved);
      onClose();
    } catch (e) {
      showToast(e instanceof Error ? PlainError.own(e, TAX_SETUP_TEXTS.globalFailed) : TAX_SETUP_TEXTS.globalFailed, "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      title="Global Tax Settings"
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button onClick={() => void save()} busy={busy} disabled={said !== null}>{busy ? "Saving…" : "Save Global Tax"}</Button>
        </>
      }
    >
      <div className="settings-field" role="radiogroup" aria-label="Default Tax Mode">
        <span>Default Tax Mode</span>
        {MODES.map((m) => (
          <label key={m.value} className={`settings-choice${form.mode === m.value ? " is-on" : ""}`}>
            <input type="radio" name="global-tax-mode" checked={form.mode === m.value} onChange={() => setForm({ mode: m.value, rate: m.value === "none" ? "0" : form.rate })} />
            <span>{m.label}<small>{m.description}</small></span>
          </label>
        ))}
      </div>
      <label className="settings-field">
        <span>Tax rate</span>
        <span className="settings-suffix">
          <input inputMode="decimal" aria-label="Default tax rate" disabled={form.mode === "none"} aria-invalid={said ? true : undefined} value={form.rate} onChange={(e) => setForm({ ...form, rate: e.target.value })} />%
        </span>
        {said ? <small className="settings-error" role="alert">{said}</small> : null}
        <small className="settings-muted">{form.mode === "none" ? "No rate applied when mode is None." : "Applies shop-wide as the default"}</small>
      </label>
      <p className="settings-muted">Products set to "Global" mode will inherit this rate and mode. Per-category overrides still take precedence.</p>
    </Dialog>
  );
}
