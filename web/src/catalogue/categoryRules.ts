// Category names and product assignment, as pure rules: no storage, nothing thrown.
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";
export const CATEGORY_NAME_MAX = NAME_LIMITS.item_categories.name.max;
/** Products are sent to and taken from a category in groups of this many ids. */
export const CATEGORY_ASSIGN_GROUP = 100;

export type NameCheck =
  | { ok: true; name: string; unchanged: boolean }
  | { ok: false; message: string };

export const cleanCategoryName = (raw: string): string => raw.replace(/\s+/g, " ").trim();

export const CategoryNameCheck = {
  /** `others`: the shop's other categories; `current`: the name being renamed, null when adding. */
  check(raw: string, others: ReadonlyArray<{ id: string; name: string | null }>, current: { id: string; name: string | null } | null = null): NameCheck {
    const name = cleanCategoryName(raw);
    if (name === "") return { ok: false, message: "Give the category a name." };
    if (characterCount(name) > CATEGORY_NAME_MAX) return { ok: false, message: NAME_LIMITS.item_categories.name.text };
    const key = name.toLowerCase();
    const taken = others.find((c) => c.id !== current?.id && cleanCategoryName(c.name ?? "").toLowerCase() === key);
    if (taken) return { ok: false, message: `You already have "${taken.name}".` };
    return { ok: true, name, unchanged: current !== null && current.name === name };
  },
};

/** The ids to add and to remove to go from `current` to `wanted`; blank and repeated ids dropped. */
export function assignmentDiff(current: readonly string[], wanted: readonly string[]): { add: string[]; remove: string[] } {
  const clean = (ids: readonly string[]) => [...new Set(ids.map((i) => i.trim()).filter((i) => i !== ""))];
  const now = new Set(clean(current));
  const want = clean(wanted);
  const wantSet = new Set(want);
  return { add: want.filter((i) => !now.has(i)), remove: [...now].filter((i) => !wantSet.has(i)) };
}

export function inGroups<T>(list: readonly T[], size = CATEGORY_ASSIGN_GROUP): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

/** "1 item" / "3 items" followed by what happened. */
export const countText = (n: number, what: string): string => `${n} item${n === 1 ? "" : "s"} ${what}`;
