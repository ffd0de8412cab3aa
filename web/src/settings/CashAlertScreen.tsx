// "Cash shortage alert": the amount a drawer count may come up short before the owner is told. Only
// the owner may change it; the server says so with `canChange`.
import { useEffect, useState } from "react";
import { CashCountsApi } from "../api/endpoints";
import { PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { SettingsPage } from "./SettingsPage";
import { CASH_ALERT_TEXTS as T, amountRefusal, parseAmount } from "./cashAlertRules";

export function CashAlertScreen({ onBack }: { onBack(): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const [saved, setSaved] = useState<number | null>(null);
  const [text, setText] = useState("");
  const [canChange, setCanChange] = useState(false);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!shopId) return;
    CashCountsApi.settings(shopId).then(
      (a) => {
        const s = a as { shortAlert?: unknown; canChange?: unknown };
        const amount = Number(s.shortAlert ?? 0);
        setSaved(amount);
        setText(String(amount));
        setCanChange(s.canChange === true);
      },
      (e: unknown) => showToast(PlainError.say(e, T.loadFailed), "error"),
    );
  }, [shopId]);

  const amount = parseAmount(text);
  const refusal = amountRefusal(text);
  const save = async () => {
    if (!shopId || amount === null) return;
    setSaving(true);
    try {
      await CashCountsApi.saveSettings(shopId, amount);
      setSaved(amount);
      showToast(T.saved);
    } catch (e) {
      showToast(PlainError.say(e, T.saveFailed), "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsPage title={T.title} subtitle={T.intro} onBack={onBack}>
      <section className="settings-card" aria-label="Alert">
        <h2>Alert</h2>
        <label className="settings-field">
          <span>{T.field}</span>
          <input inputMode="decimal" placeholder="0" aria-label={T.field} disabled={!canChange} value={text} aria-invalid={refusal ? true : undefined} onChange={(e) => setText(e.target.value)} />
        </label>
        {!canChange && saved !== null ? <p className="settings-muted">{T.ownerOnly}</p> : null}
        {refusal ? <p className="settings-error" role="alert">{refusal}</p> : null}
        <div className="settings-actions">
          <Button onClick={() => void save()} busy={saving} disabled={!canChange || amount === null || amount === saved}>
            {saving ? "Saving…" : "Save"}
          </Button>
        </div>
      </section>
    </SettingsPage>
  );
}
