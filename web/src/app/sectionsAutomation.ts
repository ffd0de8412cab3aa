// The section catalogue's part of the screen tests' page hook: every section with its title, menu
// place, right and hub, as plain data, so that a road can walk to every section the catalogue holds
// and a section added later without a way to it fails there.
import { DESKTOP_ONLY_SECTIONS, NAV_GROUPS, SECTION_HUBS, SECTIONS, type SectionRight } from "./navigation";

export interface CatalogueEntry {
  id: string;
  title: string;
  /** The side menu's text, or null for a section outside the menu. */
  label: string | null;
  /** The menu group's heading; null for the group without one and for sections outside the menu. */
  group: string | null;
  right: SectionRight;
  /** The hub section that leads to this one, if any. */
  hub: string | null;
  /** Children of this section when it is a hub, in order. */
  children: string[];
  desktopOnly: boolean;
}

export interface SectionHooks {
  sectionCatalogue(): CatalogueEntry[];
}

export const sectionHooks: SectionHooks = {
  sectionCatalogue() {
    const groupOf = new Map(NAV_GROUPS.flatMap((g) => g.items.map((i): [string, string | null] => [i.id, g.heading])));
    const hubOf = new Map(Object.entries(SECTION_HUBS).flatMap(([hub, kids]) => kids.map((k): [string, string] => [k, hub])));
    return [...SECTIONS.values()].map((s) => ({
      id: s.id,
      title: s.title,
      label: s.label ?? null,
      group: groupOf.get(s.id) ?? null,
      right: { ...s.right },
      hub: hubOf.get(s.id) ?? null,
      children: [...(SECTION_HUBS[s.id] ?? [])],
      desktopOnly: DESKTOP_ONLY_SECTIONS.has(s.id),
    }));
  },
};
