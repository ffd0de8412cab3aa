// Reads back the Code 128 (set B) bars a printed job carries, from its 1-bit raster: what a scanner
// held over the printed label would read.

// Bar and space widths of the 106 symbols, bar first; each sums to 11 modules.
const PATTERNS = [
  "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
  "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
  "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
  "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
  "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
  "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
  "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
  "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
  "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
  "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
  "114131", "311141", "411131", "211412", "211214", "211232",
];
const START_B = 104;
const STOP = "2331112";

/** The runs of ink and paper along one raster row (MSB first), from its first inked dot to its last. */
function runsOf(row) {
  const dots = [];
  for (const byte of row) for (let b = 7; b >= 0; b--) dots.push((byte >> b) & 1);
  const first = dots.indexOf(1);
  const last = dots.lastIndexOf(1);
  if (first < 0) return [];
  const runs = [];
  for (let i = first; i <= last; ) {
    let j = i;
    while (j <= last && dots[j] === dots[i]) j++;
    runs.push(j - i);
    i = j;
  }
  return runs;
}

/** The text one row's bars carry, or null when the row is not a whole Code 128 B symbol with a right check. */
function decodeRow(row) {
  const runs = runsOf(row);
  if (runs.length < 6 + 6 + 7 || (runs.length - 7) % 6 !== 0) return null;
  const module = runs.slice(0, 6).reduce((a, b) => a + b, 0) / 11;
  if (!Number.isInteger(module) || module < 1) return null;
  const widths = (from, n) => runs.slice(from, from + n).map((r) => (r % module === 0 ? String(r / module) : "?")).join("");
  const values = [];
  for (let at = 0; at < runs.length - 7; at += 6) {
    const v = PATTERNS.indexOf(widths(at, 6));
    if (v < 0) return null;
    values.push(v);
  }
  if (widths(runs.length - 7, 7) !== STOP || values[0] !== START_B || values.length < 3) return null;
  const data = values.slice(1, -1);
  const check = data.reduce((sum, v, i) => sum + v * (i + 1), START_B) % 103;
  if (check !== values[values.length - 1]) return null;
  return String.fromCharCode(...data.map((v) => v + 0x20));
}

/** The code the first row of bars in `picture` (`jobPicture`'s rows) carries; null when none reads. */
export function printedCode128(picture) {
  for (const row of picture.rows) {
    const code = decodeRow(row);
    if (code !== null) return code;
  }
  return null;
}
