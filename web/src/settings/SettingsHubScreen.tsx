// The settings hub (section `settings`): the cards of each group this person may open here, under the
// shop's or the till's subtitle. A card opens its section.
import { useNavPlace, useShopMasks } from "../app/useSectionAccess";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { settingsSubtitle, visibleSettingGroups } from "./settingsSections";
import "./settings.css";

export function SettingsHubScreen({ onOpen }: { onOpen(section: string): void }) {
  const place = useNavPlace();
  const masks = useShopMasks() ?? {};
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const ownerId = useShopStore((s) => s.shop?.owner_id ?? null);
  const isOwner = !!userId && ownerId === userId;
  const groups = visibleSettingGroups({ masks, place, isOwner });
  return (
    <main className="screen settings-screen" data-page="Settings">
      <header className="settings-head">
        <div>
          <h1>Settings</h1>
          <p className="settings-subtitle">{settingsSubtitle(isOwner, masks)}</p>
        </div>
      </header>
      {groups.map((g) => (
        <section key={g.title} className="settings-hub-group" aria-label={g.title}>
          <h2>{g.title}</h2>
          <ul className="settings-hub-cards">
            {g.cards.map((c) => (
              <li key={c.section}>
                <button type="button" className={`settings-hub-card${c.destructive ? " is-destructive" : ""}`} onClick={() => onOpen(c.section)}>
                  <strong>{c.title}</strong>
                  <span>{c.description}</span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      ))}
    </main>
  );
}
