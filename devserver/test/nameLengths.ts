// Names at and past a limit, written in characters that take more than one UTF-16 unit or code point:
// each counts one character, as a person sees it (the web application's forms count the same way).
export const WIDE_CHARACTERS: ReadonlyArray<[string, string]> = [
  ["emoji", "🍚"],
  ["letters with a combining accent", "e\u0301"],
  ["family emoji joined by ZWJ", "👨\u200d👩\u200d👧"],
  ["flags", "🇳🇬"],
  ["letters", "x"],
];

/** [what, name, taken] for a limit of `max` characters: every kind at the limit and one past it. */
export function nameLengthCases(max: number): Array<[string, string, boolean]> {
  const cases: Array<[string, string, boolean]> = [];
  for (const [what, ch] of WIDE_CHARACTERS) {
    cases.push([`${max} ${what}`, ch.repeat(max), true], [`${max + 1} ${what}`, ch.repeat(max + 1), false]);
  }
  const half = Math.floor(max / 2);
  cases.push([`${half} emoji`, "🍚".repeat(half), true], [`${half + 1} emoji`, "🍚".repeat(half + 1), true]);
  return cases;
}
