// How long a text is to the person who reads it: characters as seen, so "é" written as e and an
// accent, a flag, or a family emoji joined from several people each count one. Every name limit of
// the forms counts this way, and the shop's backend counts the same, so a name the form takes is
// never refused after it was saved on the till, nor one it refuses taken by another way in.
const graphemes = typeof Intl !== "undefined" && "Segmenter" in Intl ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;

/** The number of characters `text` shows as. */
export function characterCount(text: string): number {
  if (graphemes === null) return Array.from(text).length;
  let n = 0;
  for (const _ of graphemes.segment(text)) n++;
  return n;
}

/**
 * `text` cut to its first `max` characters as seen, never inside one. A field's typing stop counts
 * this way: a browser's maxlength counts UTF-16 units, which stops an emoji name at half its limit.
 */
export function cutToCharacters(text: string, max: number): string {
  if (graphemes === null) return Array.from(text).slice(0, max).join("");
  let out = "";
  let n = 0;
  for (const { segment } of graphemes.segment(text)) {
    if (n++ === max) break;
    out += segment;
  }
  return out;
}
