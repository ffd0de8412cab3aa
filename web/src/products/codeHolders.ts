// Which product a code names when codes are compared by their form. Codes stored before the form
// was the rule ("HXC-123" on one product, "hxc-123" on another), or brought by a till that had not
// yet seen the other, can name the same code on two products. A look-up then never takes one of them
// on its own say: the product holding the code exactly as it was read is the one meant, and when no
// single product holds that spelling the person chooses. Every till reads the same rows the same way,
// so every till answers the same. Pure.

/** One live code row that matched: its spelling as stored and what it names (`key` tells targets apart). */
export interface CodeHolder<T> {
  stored: string;
  key: string;
  target: T;
}

export type CodePick<T> =
  | { kind: "none" }
  /** `shared`: other products hold the code too (the spelling chose this one). */
  | { kind: "one"; target: T; shared: boolean }
  /** Several products hold the code and none alone holds it as read: the person chooses, in this order. */
  | { kind: "shared"; targets: T[] };

/** What a look-up of `read` (the code as scanned or typed) names among the rows holding its form. */
export function pickHolder<T>(holders: readonly CodeHolder<T>[], read: string): CodePick<T> {
  const targets = new Map<string, T>();
  for (const h of holders) if (!targets.has(h.key)) targets.set(h.key, h.target);
  if (targets.size === 0) return { kind: "none" };
  if (targets.size === 1) return { kind: "one", target: [...targets.values()][0]!, shared: false };
  const spelt = read.trim();
  const exact = new Set(holders.filter((h) => h.stored === spelt).map((h) => h.key));
  if (exact.size === 1) return { kind: "one", target: targets.get([...exact][0]!)!, shared: true };
  return { kind: "shared", targets: [...targets.values()] };
}

/** What a screen says when a scanned code is on several products and asks the person to choose. */
export const sharedCodeText = (code: string, count: number): string => `${code} is on ${count} products. Choose the one you have.`;

/** Names joined as a sentence reads them: "A", "A and B", "A, B and C". */
export function heldByText(names: readonly string[]): string {
  return names.length < 2 ? (names[0] ?? "") : `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

/**
 * Who a refusal of `read` as taken names: the product holding it exactly as read, else every product
 * holding its form, in the holders' order; null when none has a name.
 */
export function takenBy(holders: readonly CodeHolder<string | null>[], read: string): string | null {
  const pick = pickHolder(holders, read);
  const names = (pick.kind === "one" ? [pick.target] : pick.kind === "shared" ? pick.targets : []).filter((n): n is string => n !== null && n !== "");
  return names.length > 0 ? heldByText(names) : null;
}
