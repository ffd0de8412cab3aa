// The organise review as pure rules: what a suggestion means, what is ticked, what is sent and what
// the screen says. No storage, nothing thrown.
import { cleanCategoryName } from "./categoryRules";

/** Where a group goes: a category the shop has, the one holding most of these, or a new one. */
export type OrganiseKind = "shop" | "shop_department" | "department" | "category";
/** "review" groups are skipped for now and, with "unclassified" ones, wait for a later pass. */
export type OrganiseStatus = "ready" | "review" | "unclassified";

export interface OrganiseGroup {
  key: string;
  kind: OrganiseKind;
  status: OrganiseStatus;
  name: string;
  category_id: string | null;
  item_ids: string[];
  product_count: number;
}

export interface OrganiseSuggestion {
  groups: OrganiseGroup[];
}

/** What the person changed: groups unticked and new groups' typed names, by key. */
export interface ReviewChoices {
  unticked: ReadonlySet<string>;
  names: Readonly<Record<string, string>>;
}

export type Split = "fewer" | "detail";
export const SPLIT_TEXT: Record<Split, string> = { fewer: "Fewer categories", detail: "More detail" };

export const isNewGroup = (g: OrganiseGroup): boolean => g.kind === "department" || g.kind === "category";

export const kindText = (g: OrganiseGroup): string =>
  g.kind === "shop" ? "Where you keep similar products" : g.kind === "shop_department" ? "Where you keep most of these" : "New category";

export const shownGroups = (s: OrganiseSuggestion): OrganiseGroup[] => s.groups.filter((g) => g.status === "ready");

export const isTicked = (g: OrganiseGroup, c: ReviewChoices): boolean => !c.unticked.has(g.key);

/** The name a group is filed under: a new group's typed name when there is one. */
export const nameOf = (g: OrganiseGroup, c: ReviewChoices): string => (isNewGroup(g) && c.names[g.key] !== undefined ? c.names[g.key]! : g.name);

export const tickedCount = (s: OrganiseSuggestion, c: ReviewChoices): number =>
  shownGroups(s).filter((g) => isTicked(g, c)).reduce((n, g) => n + g.product_count, 0);

export const waitingCount = (s: OrganiseSuggestion): number =>
  s.groups.filter((g) => g.status === "review" || g.status === "unclassified").reduce((n, g) => n + g.product_count, 0);

export const applyButtonText = (count: number): string => (count === 0 ? "Organise" : `Organise ${count} product${count === 1 ? "" : "s"}`);

export const waitingText = (count: number): string => `${count} more product${count === 1 ? "" : "s"} once we've sorted them`;

export type ApplyPlan = { ok: true; groups: Array<{ key: string; name: string }> } | { ok: false; message: string };

/** The groups to send: every ticked one, a new group under its edited name; refused while one is blank. */
export function applyPlan(s: OrganiseSuggestion, c: ReviewChoices): ApplyPlan {
  const groups: Array<{ key: string; name: string }> = [];
  for (const g of shownGroups(s)) {
    if (!isTicked(g, c)) continue;
    const name = isNewGroup(g) ? cleanCategoryName(nameOf(g, c)) : g.name;
    if (name === "") return { ok: false, message: "Give the category a name." };
    groups.push({ key: g.key, name });
  }
  return { ok: true, groups };
}

export type Loaded = { state: "loading" } | { state: "failed" } | { state: "ready"; suggestion: OrganiseSuggestion };

/**
 * Suggestion requests in flight: only the newest may land. A split chosen while an older request is
 * still out makes that older answer, or its failure, stale.
 */
export class SuggestionLoader {
  private turn = 0;
  constructor(
    private readonly ask: (split: Split) => Promise<OrganiseSuggestion>,
    private readonly show: (l: Loaded) => void,
  ) {}

  load(split: Split): Promise<void> {
    const turn = ++this.turn;
    this.show({ state: "loading" });
    return this.ask(split).then(
      (suggestion) => void (turn === this.turn && this.show({ state: "ready", suggestion })),
      () => void (turn === this.turn && this.show({ state: "failed" })),
    );
  }
}
