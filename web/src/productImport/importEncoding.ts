// How an import file's bytes become text. A spreadsheet's plain "CSV (Comma delimited)" writes
// Windows-1252, a "CSV UTF-8" save or another program writes UTF-8, and many Windows-1252 names are
// also valid UTF-8 byte for byte ("ANDRÉ’S" is C9 92, which UTF-8 reads as "ɒ"), as is much UTF-8 text
// Windows-1252 ("Kɔkɔ" is C9 94, "KÉ”kÉ”"). So bytes wholly UTF-8 are read as UTF-8 unless their
// Windows-1252 reading is plainly a shop's text, judged by the letters around each such character, and
// the other reading stays on offer; bytes that are not wholly UTF-8 are Windows-1252. Pure.

/** How a file's bytes were read. */
export type FileEncoding = "utf-8" | "windows-1252";
export const WINDOWS_1252_TEXT = "Read as Windows-1252";
export const UTF8_TEXT = "Read as UTF-8";
export const encodingText = (e: FileEncoding) => (e === "windows-1252" ? WINDOWS_1252_TEXT : UTF8_TEXT);
/** The control that reads a file again the other way, where both readings take it whole. */
export const switchText = (e: FileEncoding) => `${encodingText(e)} instead`;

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
const UPPER = /\p{Lu}/u;
const LOWER = /\p{Ll}/u;
const MARK = /\p{M}/u;
// Scripts whose text stands next to Latin letters without a space ("iPhone壳", "USB线").
const EAST_ASIAN = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\p{Script=Bopomofo}]/u;
// The marks decomposed Latin text carries (accents, cedilla, ogonek, dot below, Vietnamese hook and horn).
const LATIN_MARK = /[\u0300-\u030c\u030f\u0311\u031b\u0323-\u0328\u032d\u032e\u0330\u0331]/u;
/** A combining mark where text puts one: a Latin accent on a letter, or a mark of another script on its letters. */
const onLetter = (mark: string, prev: string) => (LETTER.test(prev) || MARK.test(prev)) && (LATIN_MARK.test(mark) || !LATIN.test(prev));

// Latin letters beyond Latin-1 that living languages write every day: the African alphabets' open
// vowels and hooked letters, schwa, Pinyin's tone letters, Vietnamese, Romanian, Turkish and
// Azerbaijani. Vietnamese's own block (U+1E00-1EFF) is tested apart.
const COMMON_LATIN = /[ƁɓƊɗƉɖƐɛƆɔƏəƎǝƑƒƔɣŊŋƲʋƘƙƳƴƝɲƖɩƱʊƗɨɄʉƩʃƷʒǎǐǒǔǖǘǚǜāēīōūƠơƯưĂăĐđĨĩŨũȘșȚțŞşŢţİıĞğ]/u;
// Pinyin's capitals: written, though Pinyin is seldom written in capitals. The rest of Latin
// Extended-A is written as well, less often than the letters above; the rest of Extended-B seldom.
const PINYIN_CAPITAL = /[ǍǏǑǓǕǗǙǛ]/u;
// Modifier letters used as letters: the Hausa, Swahili and Hawaiian apostrophes ʼ and ʻ.
const APOSTROPHE_LETTER = /[\u02bb\u02bc]/u;
// Symbols and punctuation in everyday text: Latin-1's, general punctuation, currency, letterlike
// (™, №), number forms, arrows, maths, technical, shapes, dingbats, CJK punctuation, full width forms,
// the replacement character and emoji.
const COMMON_SYMBOL = (cp: number) =>
  (cp >= 0xa0 && cp <= 0xbf) || cp === 0xd7 || cp === 0xf7 || (cp >= 0x2000 && cp <= 0x27bf) || (cp >= 0x2900 && cp <= 0x2bff) ||
  (cp >= 0x3000 && cp <= 0x303f) || (cp >= 0xff00 && cp <= 0xffef) || cp === 0xfffd || cp >= 0x1f000;
const NEVER_TEXT = (cp: number) => (cp >= 0x80 && cp <= 0x9f) || (cp >= 0xe000 && cp <= 0xf8ff) || (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffe) === 0xfffe;

/** A cased letter against its neighbours' case: a small letter inside a word in capitals, a capital after a small letter. */
function caseClash(c: string, prev2: string, prev: string, next: string): boolean {
  if (LOWER.test(c)) return UPPER.test(prev) && (UPPER.test(next) || UPPER.test(prev2));
  return UPPER.test(c) && LOWER.test(prev);
}

// How plainly a reading of one character or byte run is a shop's text where it stands:
// 2 likely, 1 possible, 0 doubtful, below 0 not text.
const LIKELY = 2;
const POSSIBLE = 1;
const DOUBTFUL = 0;
const UNLIKELY = -1;
const NOT_TEXT = -2;

/** How plainly `c`, one character of the UTF-8 reading beyond ASCII, is text between its neighbours. */
function utf8Fit(c: string, prev2: string, prev: string, next: string): number {
  const cp = c.codePointAt(0)!;
  if (NEVER_TEXT(cp)) return NOT_TEXT;
  if (MARK.test(c)) return onLetter(c, prev) ? POSSIBLE : NOT_TEXT;
  if (APOSTROPHE_LETTER.test(c)) return LETTER.test(prev) || LETTER.test(next) ? LIKELY : NOT_TEXT;
  if (LATIN.test(c) && LETTER.test(c)) {
    let fit: number;
    if (cp <= 0xff || COMMON_LATIN.test(c) || (cp >= 0x1e00 && cp <= 0x1eff)) fit = LIKELY;
    else if (cp <= 0x17f || PINYIN_CAPITAL.test(c)) fit = POSSIBLE;
    // Phonetics and the spacing modifiers are no shop's text; the rest of Extended-B and the other
    // Latin blocks are letters of old orthographies and phonetics, seldom written.
    else if (cp >= 0x250 && cp <= 0x2ff) return NOT_TEXT;
    else return UNLIKELY;
    return caseClash(c, prev2, prev, next) ? DOUBTFUL : fit;
  }
  if (cp >= 0x2b0 && cp <= 0x2ff) return NOT_TEXT;
  if (EAST_ASIAN.test(c)) return LIKELY;
  if (COMMON_SYMBOL(cp)) return LIKELY;
  // Another script's letter, digit, mark or sign: text as its own word, not pressed against a Latin letter.
  return LATIN.test(prev) || LATIN.test(next) ? NOT_TEXT : LIKELY;
}

// Windows-1252's punctuation that closes a word: an apostrophe, a closing quote, ®, ™, ©, an ellipsis,
// a degree sign; a word written straight before one is what a shop's names look like ("ANDRÉ’S",
// "NESCAFÉ®", "THÉ°").
const CLOSING = new Set([..."’”®™©…°»›"]);
const NBSP = "\u00a0";
// Continuation bytes Windows-1252 reads as letters or as dashes and dots, which may follow a letter.
const LETTER_OR_DASH = new Set([..."ŠŒŽŸšœžƒµªº–—·•"]);

/**
 * How plainly `run`, the Windows-1252 reading of one UTF-8 character's bytes (an accented letter and
 * the one to three symbols the continuation bytes make), is text between its neighbours.
 */
function windows1252Fit(run: string[], prev2: string, prev: string, next: string, next2: string): number {
  const [lead, ...rest] = run as [string, ...string[]];
  // An accented capital after a small letter ("kÉ”"), a small letter inside a word in capitals.
  if (UPPER.test(lead) ? LOWER.test(prev) : LOWER.test(lead) && UPPER.test(prev) && UPPER.test(prev2)) return UNLIKELY;
  if (!LETTER.test(lead)) return DOUBTFUL;
  if (rest.length > 1) return rest.every((m) => CLOSING.has(m)) && !LETTER.test(next) ? POSSIBLE : UNLIKELY;
  const mark = rest[0]!;
  // A no-break space holds a word to the number after it ("PURÉE 200G"); at a name's end it is doubtful.
  if (mark === NBSP) return /\d/u.test(next) ? LIKELY : LETTER.test(next) ? POSSIBLE : DOUBTFUL;
  if (CLOSING.has(mark)) {
    if (!LETTER.test(next)) return LIKELY;
    // "ANDRÉ’S", "ANDRÉ’s": a possessive; "L’ÉTÉ"-like elisions are possible.
    if (mark !== "’") return DOUBTFUL;
    return (next === "s" || next === "S") && !LETTER.test(next2) ? LIKELY : POSSIBLE;
  }
  return LETTER_OR_DASH.has(mark) ? DOUBTFUL : UNLIKELY;
}

const encoder = new TextEncoder();
const as1252 = (c: string) => [...(windows1252(encoder.encode(c)) ?? "\ufffd")];

/**
 * Whether the Windows-1252 reading of `text`, a whole UTF-8 text that Windows-1252 reads whole too,
 * is plainly the likelier: each character beyond ASCII is weighed read both ways, each reading in its
 * own neighbours, and Windows-1252 must come out ahead. A file of ANDRÉ’S and BLÅ® reads as
 * Windows-1252; Kɔkɔ, Qəhvə, Ngʼombe and iPhone壳 as UTF-8.
 */
function plainlyWindows1252(text: string): boolean {
  const u = Array.from(text);
  // The Windows-1252 reading, character by character, and where each UTF-8 character's run starts in it.
  const w: string[] = [];
  const at: number[] = [];
  for (const c of u) {
    at.push(w.length);
    if (c.charCodeAt(0) < 0x80) w.push(c);
    else w.push(...as1252(c));
  }
  at.push(w.length);
  let utf8Score = 0;
  let windowsScore = 0;
  for (let i = 0; i < u.length; i++) {
    const c = u[i]!;
    if (c.charCodeAt(0) < 0x80) continue;
    utf8Score += utf8Fit(c, u[i - 2] ?? "", u[i - 1] ?? "", u[i + 1] ?? "");
    const [from, to] = [at[i]!, at[i + 1]!];
    windowsScore += windows1252Fit(w.slice(from, to), w[from - 2] ?? "", w[from - 1] ?? "", w[to] ?? "", w[to + 1] ?? "");
  }
  return windowsScore > utf8Score;
}

export interface FileReading {
  text: string;
  encoding: FileEncoding;
}

/**
 * The file's text and how it was read, or null when neither UTF-8 nor Windows-1252 reads it (a byte
 * Windows-1252 leaves undefined in a file that is not UTF-8). Bytes that are wholly UTF-8 are read as
 * UTF-8 unless their Windows-1252 reading is plainly the likelier. Where both readings take the bytes
 * whole, `other` is the one not taken, for the person to switch to: no rule reads every such file
 * right. A byte-order mark says
 * UTF-8 and is taken off, and leaves no other reading. U+FFFD written in the file as UTF-8 is kept as
 * it stands. A UTF-16 file reads as text full of NULs, which the parser refuses.
 */
export function decodeImportFile(bytes: Uint8Array): (FileReading & { other: FileReading | null }) | null {
  const bom = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  const body = bom ? bytes.subarray(3) : bytes;
  const asUtf8 = utf8Text(body);
  const asWindows = windows1252(body);
  if (asUtf8 === null) return asWindows === null ? null : { text: asWindows, encoding: "windows-1252", other: null };
  if (bom || asWindows === null || asWindows === asUtf8) return { text: asUtf8, encoding: "utf-8", other: null };
  const utf8: FileReading = { text: asUtf8, encoding: "utf-8" };
  const windows: FileReading = { text: asWindows, encoding: "windows-1252" };
  return plainlyWindows1252(asUtf8) ? { ...windows, other: utf8 } : { ...utf8, other: windows };
}
