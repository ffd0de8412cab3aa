// The "Second screen" section of the customer display settings. Every change applies at once; the
// section has no save button. While shown it follows monitors being plugged in or out.
import { useEffect } from "react";
import { CustomerDisplayActions } from "./customerDisplayActions";
import { useCustomerDisplayStore } from "./customerDisplayStore";
import { CUSTOMER_DISPLAY_TIMING, SCREEN_THEME_OPTIONS, SLIDE_SECONDS_OPTIONS, type CustomerDisplayPrefs, type ScreenTheme } from "./customerDisplayTypes";
import { ANY_SCREEN, SECOND_SCREEN_TEXTS as T, secondScreenView, type SecondScreenView } from "./secondScreenView";

export interface SecondScreenSectionViewProps {
  prefs: CustomerDisplayPrefs;
  view: SecondScreenView;
  onChange(partial: Partial<CustomerDisplayPrefs>): void;
}

function Switch({ label, hint, checked, onChange }: { label: string; hint: string; checked: boolean; onChange(v: boolean): void }) {
  return (
    <div className="settings-field">
      <label>
        <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
        {label}
      </label>
      <p className="settings-hint">{hint}</p>
    </div>
  );
}

function Choice({ label, value, options, onChange }: { label: string; value: string; options: readonly { value: string; label: string }[]; onChange(v: string): void }) {
  return (
    <label className="settings-field">
      {label}
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function SecondScreenSectionView({ prefs, view, onChange }: SecondScreenSectionViewProps) {
  return (
    <section className="settings-section" data-section="second-screen">
      <h2>{T.title}</h2>
      <Switch label={T.switchLabel} hint={T.switchHint} checked={prefs.enabled} onChange={(enabled) => onChange({ enabled })} />
      {view.status ? (
        <p className={view.status.warning ? "settings-warning" : "settings-status"} role="status">
          {view.status.text}
        </p>
      ) : null}
      {prefs.enabled ? (
        <>
          {view.screenChoice ? (
            <Choice label={T.screen} value={view.screenChoice.value} options={view.screenChoice.options} onChange={(v) => onChange({ screenId: v === ANY_SCREEN ? null : v })} />
          ) : null}
          <label className="settings-field">
            {T.welcome}
            <input type="text" value={prefs.message} placeholder={T.welcomePlaceholder} onChange={(e) => onChange({ message: e.target.value })} />
          </label>
          <Choice label={T.colours} value={prefs.theme} options={SCREEN_THEME_OPTIONS} onChange={(v) => onChange({ theme: v as ScreenTheme })} />
          <Switch label={T.banners} hint={view.bannersHint} checked={prefs.showBanners} onChange={(showBanners) => onChange({ showBanners })} />
          <Switch label={T.promos} hint={view.promosHint} checked={prefs.showPromos} onChange={(showPromos) => onChange({ showPromos })} />
          <Choice label={T.slide} value={String(prefs.slideSeconds)} options={SLIDE_SECONDS_OPTIONS} onChange={(v) => onChange({ slideSeconds: Number(v) })} />
        </>
      ) : null}
    </section>
  );
}

export function SecondScreenSection() {
  const prefs = useCustomerDisplayStore((s) => s.prefs);
  const screens = useCustomerDisplayStore((s) => s.screens);
  const status = useCustomerDisplayStore((s) => s.status);
  const banners = useCustomerDisplayStore((s) => s.banners.length);
  const promos = useCustomerDisplayStore((s) => s.promos.length);
  useEffect(() => {
    void CustomerDisplayActions.refreshScreens();
    void CustomerDisplayActions.refreshSlides();
    const t = setInterval(() => void CustomerDisplayActions.refreshScreens(), CUSTOMER_DISPLAY_TIMING.screenPollMs);
    return () => clearInterval(t);
  }, []);
  return <SecondScreenSectionView prefs={prefs} view={secondScreenView(prefs, screens, status, banners, promos)} onChange={CustomerDisplayActions.setPrefs} />;
}
