// Code 128 in code set B as the printer draws it, for the screen's preview: the module widths of the
// start symbol, the data, the check symbol and the stop pattern. Pure.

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
const STOP = "2331112";
const START_B = 104;

/** Alternating bar and space widths in modules, bar first; null when code set B cannot carry `data`. */
export function code128bWidths(data: string): number[] | null {
  if (data === "" || /[^\x20-\x7e]/.test(data)) return null;
  const symbols = [START_B];
  let check = START_B;
  [...data].forEach((c, i) => {
    const v = c.charCodeAt(0) - 0x20;
    symbols.push(v);
    check = (check + v * ((i + 1) % 103)) % 103;
  });
  symbols.push(check);
  return [...symbols.map((s) => PATTERNS[s]!).join(""), ...STOP].map(Number);
}

/** 11 modules per symbol, with the start, the check and the 13-module stop. */
export const code128bModules = (chars: number): number => 11 * chars + 35;
