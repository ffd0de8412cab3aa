// How an import file's bytes become text. A spreadsheet's plain "CSV (Comma delimited)" writes
// Windows-1252, a "CSV UTF-8" save or another program writes UTF-8, and many Windows-1252 names are
// also valid UTF-8 byte for byte ("ANDRÉ’S" is C9 92, which UTF-8 reads as "ɒ"). So the bytes are read
// both ways and the likelier text is kept; bytes that are not wholly UTF-8 are Windows-1252. Pure.

/** How a file's bytes were read. */
export type FileEncoding = "utf-8" | "windows-1252";
export const WINDOWS_1252_TEXT = "Read as Windows-1252";
export const UTF8_TEXT = "Read as UTF-8";
export const encodingText = (e: FileEncoding) => (e === "windows-1252" ? WINDOWS_1252_TEXT : UTF8_TEXT);

// Fatal, so that bytes which are not UTF-8 are never turned into U+FFFD, which would be stored in
// product names for good. The byte-order mark is taken off before, by hand, so both readings see the same bytes.
const utf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

// Windows-1252 is Latin-1 but for 0x80-0x9F, which hold these characters; the five bytes it leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are null here: a file holding one is in some other encoding
// (or is not text), and reading them as invisible control characters would put those into names. The
// table is ours because some runtimes' "windows-1252" decoder reads these bytes as Latin-1.
const HIGH_1252: readonly (string | null)[] = [..."€\0‚ƒ„…†‡ˆ‰Š‹Œ\0Ž\0\0‘’“”•–—˜™š›œ\0žŸ"].map((c) => (c === "\0" ? null : c));

/** The bytes read as Windows-1252; null when one of them is undefined there. */
function windows1252(bytes: Uint8Array): string | null {
  const out: string[] = [];
  for (const b of bytes) {
    const ch = b >= 0x80 && b < 0xa0 ? HIGH_1252[b - 0x80] : String.fromCharCode(b);
    if (ch == null) return null;
    out.push(ch);
  }
  return out.join("");
}

function utf8Text(bytes: Uint8Array): string | null {
  try {
    return utf8.decode(bytes);
  } catch {
    return null;
  }
}

const LATIN = /\p{Script=Latin}/u;
const LETTER = /\p{L}/u;
const MARK = /\p{M}/u;
const ACCENTED = /[\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u00ff]/u;
// What Windows-1252 makes of the bytes 0x80-0xBF, the bytes that continue a UTF-8 character.
const CONTINUATION = /[\u00a0-\u00bf€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ]/u;

/**
 * Characters no shop writes in a name: C1 controls, the IPA block and the spacing modifiers around it,
 * private use. Hausa's hooked ɓ and ɗ sit in the IPA block but are letters people write.
 */
const oddCode = (cp: number) =>
  (cp >= 0x80 && cp <= 0x9f) || (cp >= 0x240 && cp <= 0x2ff && cp !== 0x253 && cp !== 0x257) || (cp >= 0xe000 && cp <= 0xf8ff);
// Latin Extended-B is mostly letters of phonetics and old orthographies; these are the ones languages
// write today (African letters, Vietnamese, Pinyin, Romanian). The others are rare.
const WRITTEN_EXT_B = /[ƒƁƆƉƊƎƏƐƔƘƙƝƠơƯưƳƴƷǍ-ǜǝȘ-ț]/u;
// The marks decomposed Latin text carries (accents, cedilla, ogonek, dot below, Vietnamese hook and horn).
const LATIN_MARK = /[\u0300-\u030c\u030f\u0311\u031b\u0323-\u0328\u032d\u032e\u0330\u0331]/u;
/** A combining mark where text puts one: a Latin accent on a letter, or a mark of another script on its letters. */
const onLetter = (mark: string, prev: string) => (LETTER.test(prev) || MARK.test(prev)) && (LATIN_MARK.test(mark) || !LATIN.test(prev));
const rareLatin = (c: string, cp: number) => cp >= 0x180 && cp <= 0x24f && !WRITTEN_EXT_B.test(c);

/**
 * How unlike a shop's text `text` is; lower is likelier. Each odd character, stray combining mark,
 * or letter of another script pressed against a Latin letter weighs 3, a rare Latin letter 2, and each
 * symbol run straight after an accented letter ("Ã©", "â€™", the way UTF-8 looks read as Windows-1252)
 * 1. Latin letters, digits, punctuation and symbols, and other scripts standing as their own words,
 * weigh nothing.
 */
function unlikeliness(text: string): number {
  const chars = Array.from(text);
  let score = 0;
  let afterAccent = false;
  for (let i = 0; i < chars.length; i++) {
    const c = chars[i]!;
    const cp = c.codePointAt(0)!;
    const wasAfterAccent: boolean = afterAccent;
    afterAccent = ACCENTED.test(c) || (wasAfterAccent && CONTINUATION.test(c));
    if (cp < 0x80) continue;
    const prev = chars[i - 1] ?? "";
    const next = chars[i + 1] ?? "";
    if (oddCode(cp)) score += 3;
    else if (rareLatin(c, cp)) score += 2;
    else if (MARK.test(c)) score += onLetter(c, prev) ? 0 : 3;
    else if (LETTER.test(c) && !LATIN.test(c)) score += LATIN.test(prev) || LATIN.test(next) ? 3 : 0;
    else if (wasAfterAccent && CONTINUATION.test(c)) score += 1;
  }
  return score;
}

/**
 * The file's text and how it was read, or null when neither UTF-8 nor Windows-1252 reads it (a byte
 * Windows-1252 leaves undefined in a file that is not UTF-8). Bytes that are wholly UTF-8 and also
 * wholly Windows-1252 are read the likelier way, UTF-8 when both are as likely; a byte-order mark says
 * UTF-8 and is taken off. U+FFFD written in the file as UTF-8 is kept as it stands. A UTF-16 file reads
 * as text full of NULs, which the parser refuses.
 */
export function decodeImportFile(bytes: Uint8Array): { text: string; encoding: FileEncoding } | null {
  const bom = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  const body = bom ? bytes.subarray(3) : bytes;
  const asUtf8 = utf8Text(body);
  const as1252 = windows1252(body);
  if (asUtf8 !== null && (bom || as1252 === null || unlikeliness(as1252) >= unlikeliness(asUtf8))) return { text: asUtf8, encoding: "utf-8" };
  return as1252 === null ? null : { text: as1252, encoding: "windows-1252" };
}
