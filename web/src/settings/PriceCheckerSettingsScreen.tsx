// "Price checker": how a shop sets up the shelf scanner, and the colours of its screen. A choice shows
// at once and is saved; a refused save puts the previous colours back.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { showToast } from "../ui/toast";
import { SettingsPage } from "./SettingsPage";
import { PriceCheckerSettingsRemoteRepo } from "../selling/priceCheckerRepo";
import { PlainError } from "../api/errors";

type Theme = "dark" | "light";
const THEMES: ReadonlyArray<{ value: Theme; label: string }> = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
];

export function PriceCheckerSettingsScreen({ onBack }: { onBack(): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const [theme, setTheme] = useState<Theme | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    if (!shopId) return;
    PriceCheckerSettingsRemoteRepo.get(shopId).then((s) => setTheme(s?.theme === "light" ? "light" : "dark"), () => setFailed(true));
  }, [shopId]);

  const choose = async (next: Theme) => {
    if (!shopId || next === theme) return;
    const previous = theme;
    setTheme(next);
    try {
      await PriceCheckerSettingsRemoteRepo.update(shopId, { theme: next });
      showToast("Saved");
    } catch (e) {
      setTheme(previous);
      showToast(e instanceof Error ? PlainError.own(e, "Couldn't save. Please try again") : "Couldn't save. Please try again", "error");
    }
  };

  return (
    <SettingsPage title="Price checker" subtitle="A scanner on the shop floor where shoppers check prices" onBack={onBack}>
      <section className="settings-card" aria-label="Set up">
        <h2>Set up</h2>
        <ol>
          <li>In Staff, invite an account with the Price checker role</li>
          <li>Sign in with that account on the device by the shelves, with a barcode scanner plugged in</li>
          <li>It only shows prices and your live promotions. To sign it out, hold the shop logo on its screen</li>
        </ol>
      </section>
      <section className="settings-card" aria-label="Screen">
        <h2>Screen</h2>
        {failed ? <p className="settings-error" role="alert">Couldn't load the price checker settings</p> : null}
        <div className="settings-field" role="radiogroup" aria-label="Screen colours">
          <span>Screen colours</span>
          <div className="settings-choices">
            {THEMES.map((t) => (
              <label key={t.value} className={`settings-choice${theme === t.value ? " is-on" : ""}`}>
                <input type="radio" name="price-checker-theme" disabled={theme === null} checked={theme === t.value} onChange={() => void choose(t.value)} />
                <span>{t.label}</span>
              </label>
            ))}
          </div>
          <p className="settings-muted">Price checkers switch within 5 minutes</p>
        </div>
      </section>
    </SettingsPage>
  );
}
