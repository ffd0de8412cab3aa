// Cells of an import file cleaned by their column's type. Pure. A cell that does not clean to a plain
// value keeps what was typed, so the checks can say what is wrong with it.
import type { ColumnType } from "./importColumns";

const PLAIN_NUMBER = /^-?\d+(?:\.\d+)?$/;
const DAY_FIRST = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})$/;
const YEAR_FIRST = /^(\d{4})[/.-](\d{1,2})[/.-](\d{1,2})$/;
export const CLEAN_DAY = /^(\d{4})\/(\d{2})\/(\d{2})$/;

export const TRUE_VALS = ["1", "true", "t", "yes"];
export const FALSE_VALS = ["0", "false", "f", "no"];

const two = (n: string) => n.padStart(2, "0");

export const ImportValues = {
  /** Digits, points, commas and minus kept; a thousands comma dropped, any other comma a decimal point. */
  number(raw: string): string {
    const typed = raw.trim();
    if (typed === "") return "";
    const kept = typed.replace(/[^\d.,-]/g, "").replace(/,(?=\d{3})/g, "").replace(/,/g, ".");
    return PLAIN_NUMBER.test(kept) ? kept : typed;
  },

  /** Year, month, day or day, month, year with a four-digit year, as year/month/day. */
  date(raw: string): string {
    const typed = raw.trim();
    const ymd = YEAR_FIRST.exec(typed);
    if (ymd) return `${ymd[1]}/${two(ymd[2]!)}/${two(ymd[3]!)}`;
    const dmy = DAY_FIRST.exec(typed);
    if (dmy) return `${dmy[3]}/${two(dmy[2]!)}/${two(dmy[1]!)}`;
    return typed;
  },

  clean(type: ColumnType, raw: string | null | undefined): string {
    const text = String(raw ?? "");
    if (type === "number") return ImportValues.number(text);
    if (type === "date") return ImportValues.date(text);
    if (type === "bool") return text.trim().toLowerCase();
    return text.trim();
  },

  /** A cleaned number cell's value; null when blank or not a plain number. */
  toNumber(cell: string): number | null {
    return PLAIN_NUMBER.test(cell) ? Number(cell) : null;
  },

  isTrue: (cell: string): boolean => TRUE_VALS.includes(cell.trim().toLowerCase()),

  /** A cleaned year/month/day that names a real day. */
  isRealDay(cell: string): boolean {
    const m = CLEAN_DAY.exec(cell);
    if (!m) return false;
    const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
    const t = new Date(Date.UTC(y, mo - 1, d));
    return t.getUTCFullYear() === y && t.getUTCMonth() === mo - 1 && t.getUTCDate() === d;
  },
};
