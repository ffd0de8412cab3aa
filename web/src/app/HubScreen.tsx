import { NavRuntime, SECTIONS, SECTION_HUBS, SectionAccess } from "./navigation";
import { useNavPlace, useShopMasks } from "./useSectionAccess";

/** A hub: the sections it leads to that this person may open here. */
export function HubScreen({ hub, onOpen }: { hub: string; onOpen(id: string): void }) {
  const place = useNavPlace();
  const masks = useShopMasks() ?? {};
  const title = SECTIONS.get(hub)?.title ?? hub;
  const children = (SECTION_HUBS[hub] ?? []).filter((c) => NavRuntime.allows(c, place) && SectionAccess.allows(c, masks, place));
  return (
    <main className="screen hub-screen" data-page={title}>
      <h1>{title}</h1>
      <ul className="hub-links">
        {children.map((c) => (
          <li key={c}>
            <button type="button" className="hub-link" onClick={() => onOpen(c)}>
              {SECTIONS.get(c)?.title ?? c}
            </button>
          </li>
        ))}
      </ul>
    </main>
  );
}
