// "Currency": the shop's currency, picked from a searchable list. Saved on the server, then on this till.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { DEFAULT_SHOP_CURRENCY, searchCurrencies } from "./currencies";
import { EditGate } from "./EditGate";
import { SettingsPage } from "./SettingsPage";
import { SHOP_CONFIG_TEXTS, ShopConfigRepo } from "./shopConfigRepo";
import { useShopSettingsRow } from "./useShopSettingsRow";
import { PlainError } from "../api/errors";

const UPDATE = 4;

export function CurrencySettingsScreen({ onBack }: { onBack(): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const settings = useShopSettingsRow(shopId);
  const stored = typeof settings?.currency === "string" && settings.currency ? settings.currency : DEFAULT_SHOP_CURRENCY;
  const [choice, setChoice] = useState(stored);
  const [search, setSearch] = useState("");
  const [saving, setSaving] = useState(false);
  useEffect(() => setChoice(stored), [stored]);
  const shown = searchCurrencies(search);

  const save = async () => {
    setSaving(true);
    try {
      await ShopConfigRepo.saveCurrency(shopId, choice);
      showToast(SHOP_CONFIG_TEXTS.currencySaved);
    } catch (e) {
      showToast(e instanceof Error ? PlainError.own(e, SHOP_CONFIG_TEXTS.currencyFailed) : SHOP_CONFIG_TEXTS.currencyFailed, "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsPage title="Currency" subtitle="Shop currency used across sales and reports" onBack={onBack}>
      <section className="settings-card">
        <input className="settings-input" type="search" placeholder="Search currencies…" aria-label="Search currencies…" value={search} onChange={(e) => setSearch(e.target.value)} />
        {shown.length === 0 ? (
          <p className="settings-muted">No currencies</p>
        ) : (
          <div className="currency-list" role="listbox" aria-label="Currencies">
            {shown.map((c) => (
              <button key={c.code} type="button" role="option" aria-selected={c.code === choice} className={`currency-row${c.code === choice ? " is-on" : ""}`} onClick={() => setChoice(c.code)}>
                <span>{c.symbol || c.code}</span>
                <strong>{c.code}</strong>
                <span>{c.name}</span>
              </button>
            ))}
          </div>
        )}
        <div className="settings-actions">
          <EditGate resource="store_settings" mask={UPDATE}>
            <Button onClick={() => void save()} busy={saving} disabled={settings === undefined}>
              {saving ? "Saving…" : `Save — ${choice}`}
            </Button>
          </EditGate>
        </div>
      </section>
    </SettingsPage>
  );
}
