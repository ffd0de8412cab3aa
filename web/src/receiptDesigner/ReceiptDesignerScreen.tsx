// The "Receipt Designer" section: the receipt flags, footer texts and default receipt method beside a
// live preview. The form starts from the shop's loaded settings and starts again whenever they change;
// a failed save keeps the user's edits.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { LoadedShopSettings, useFetchedSettingsStore } from "./loadedShopSettings";
import { useStartupStore } from "../app/startupStore";
import { ReceiptPreview, type PreviewShop } from "./ReceiptPreview";
import { FLAG_SECTIONS, FOOTER_FLAGS, FOOTER_TEXTS, METHOD_CHOICES, initialReceiptForm, type FlagControl, type ReceiptForm } from "./receiptForm";
import { RECEIPT_SAVE_TEXTS, ShopSettingsHandler } from "./receiptSettingsSave";
import "./receiptDesigner.css";

const UPDATE = 4;
const str = (v: unknown): string => (typeof v === "string" ? v : "");

/** The shop's loaded settings row, read once when nothing holds it yet. */
function useShopSettings(shopId: string | null): Record<string, unknown> | null | undefined {
  useStartupStore((s) => s.data?.settings);
  useFetchedSettingsStore((s) => (shopId ? s.byShop[shopId] : undefined));
  const settings = shopId ? LoadedShopSettings.get(shopId) : null;
  useEffect(() => {
    if (shopId && LoadedShopSettings.get(shopId) === undefined) {
      LoadedShopSettings.fetch(shopId).catch((e: unknown) => showToast(ShopSettingsHandler.failureText(e), "error"));
    }
  }, [shopId]);
  return settings;
}

function Switch({ flag, form, onChange }: { flag: FlagControl; form: ReceiptForm; onChange(on: boolean): void }) {
  return (
    <label className="rd-switch">
      <span className="rd-switch-text">
        <span className="rd-label">{flag.label}</span>
        {flag.hint ? <span className="rd-hint">{flag.hint}</span> : null}
      </span>
      <input type="checkbox" role="switch" aria-label={flag.label} checked={form.config[flag.key] === true} onChange={(e) => onChange(e.target.checked)} />
    </label>
  );
}

export function ReceiptDesignerScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const shopRow = useShopStore((s) => s.shop);
  const currency = useShopStore((s) => s.currency);
  const mask = useResourceMask("store_settings");
  const settings = useShopSettings(shopId);
  const [form, setForm] = useState<ReceiptForm>(() => initialReceiptForm(settings));
  const [saving, setSaving] = useState(false);
  useEffect(() => setForm(initialReceiptForm(settings)), [settings]);

  const shop: PreviewShop = {
    name: str(shopRow?.name),
    address: str(shopRow?.address),
    phone: str(shopRow?.phone),
    email: str(shopRow?.email),
    logoKey: str(shopRow?.logo_key) || null,
  };
  const setFlag = (key: string, on: boolean) => setForm((f) => ({ ...f, config: { ...f.config, [key]: on } }));
  const canSave = mask !== null && (mask & UPDATE) !== 0;

  const save = async () => {
    setSaving(true);
    try {
      await ShopSettingsHandler.saveReceiptConfig(shopId, form);
      showToast(RECEIPT_SAVE_TEXTS.saved);
    } catch (e) {
      showToast(ShopSettingsHandler.failureText(e), "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <main className="screen receipt-designer" data-page="Receipt Designer">
      <header className="rd-title">
        <h1>Receipt Designer</h1>
        <p>Customise what appears on your thermal receipt</p>
      </header>
      <div className="rd-body">
        <form className="rd-form" onSubmit={(e) => e.preventDefault()}>
          {FLAG_SECTIONS.map((section) => (
            <fieldset key={section.title} className="rd-section">
              <legend>{section.title}</legend>
              {section.flags.map((flag) => (
                <Switch key={flag.key} flag={flag} form={form} onChange={(on) => setFlag(flag.key, on)} />
              ))}
            </fieldset>
          ))}
          <fieldset className="rd-section">
            <legend>Paper</legend>
            <div className="rd-choices" role="radiogroup" aria-label="Paper">
              {(["58mm", "80mm"] as const).map((w) => (
                <Button key={w} role="radio" aria-checked={form.config.paper_width === w} variant={form.config.paper_width === w ? "primary" : "secondary"}
                  onClick={() => setForm((f) => ({ ...f, config: { ...f.config, paper_width: w } }))}>
                  {w}
                </Button>
              ))}
            </div>
          </fieldset>
          <fieldset className="rd-section">
            <legend>Footer</legend>
            {FOOTER_TEXTS.map((t) => (
              <label key={t.key} className="rd-text">
                <span className="rd-label">{t.label}</span>
                <textarea rows={2} value={form[t.key]} placeholder={t.placeholder} aria-label={t.label}
                  onChange={(e) => {
                    const value = e.target.value;
                    setForm((f) => ({ ...f, [t.key]: value }));
                  }} />
              </label>
            ))}
            {FOOTER_FLAGS.map((flag) => (
              <Switch key={flag.key} flag={flag} form={form} onChange={(on) => setFlag(flag.key, on)} />
            ))}
          </fieldset>
          <fieldset className="rd-section">
            <legend>Default Receipt Method</legend>
            <p className="rd-hint">How the receipt is sent automatically when a sale completes — no prompt shown to cashier.</p>
            <div role="radiogroup" aria-label="Default Receipt Method" className="rd-methods">
              {METHOD_CHOICES.map((m) => (
                <label key={m.label} className="rd-method">
                  <input type="radio" name="receipt-method" checked={form.default_receipt_method === m.value}
                    onChange={() => setForm((f) => ({ ...f, default_receipt_method: m.value }))} />
                  <span className="rd-switch-text">
                    <span className="rd-label">{m.label}</span>
                    <span className="rd-hint">{m.hint}</span>
                  </span>
                </label>
              ))}
            </div>
          </fieldset>
          {canSave ? (
            <Button busy={saving} onClick={() => void save()}>
              {saving ? "Saving…" : "Save receipt settings"}
            </Button>
          ) : null}
        </form>
        <section className="rd-preview" aria-label="Preview">
          <h2>Preview</h2>
          <ReceiptPreview form={form} shop={shop} currency={Helpers.currencySymbol(currency)} />
        </section>
      </div>
    </main>
  );
}
