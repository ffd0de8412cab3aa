// What a number typed into a box reads as. A box keeps its text as the person typed it: cutting,
// stripping or clamping the text would save some other number than the one they meant, without a
// word. These readers say what the text means, or why it cannot be taken, and each screen puts its
// own sentence for that beside the box and holds back its save until the text is fixed. Pure.

export type TypedNumber =
  | { kind: "blank" }
  | { kind: "number"; value: number }
  /** Letters, signs or anything else that is no number of the box's kind. */
  | { kind: "notNumber" }
  /** More digits after the point than the box takes. */
  | { kind: "decimals"; most: number }
  /** More digits than the box takes, in a number not above its largest (leading zeros). */
  | { kind: "digits"; most: number }
  | { kind: "below"; least: number }
  | { kind: "above"; most: number };

export interface WholeLimits {
  min?: number;
  max?: number;
  /** The most digits the box takes. */
  digits?: number;
}

/** Digits grouped in thousands by commas ("1,500", "12,000,000"), the commas to be left out. */
const GROUPED_WHOLE = /^\d{1,3}(,\d{3})+$/;
const GROUPED_AMOUNT = /^\d{1,3}(,\d{3})+(\.\d*)?$/;

/**
 * A whole number: digits only, spaces around them aside, thousands separated by commas only where
 * they stand every three digits ("1,500"); a comma anywhere else ("1,5") is refused, never read as
 * some other number.
 */
export function readWhole(text: string, limits: WholeLimits = {}): TypedNumber {
  let t = text.trim();
  if (t === "") return { kind: "blank" };
  if (GROUPED_WHOLE.test(t)) t = t.replace(/,/g, "");
  if (!/^\d+$/.test(t)) return { kind: "notNumber" };
  const value = Number(t);
  if (limits.max !== undefined && value > limits.max) return { kind: "above", most: limits.max };
  if (limits.digits !== undefined && t.length > limits.digits) return { kind: "digits", most: limits.digits };
  if (limits.min !== undefined && value < limits.min) return { kind: "below", least: limits.min };
  return { kind: "number", value };
}

export interface AmountLimits {
  min?: number;
  max?: number;
  /** The most digits after the point. */
  decimals?: number;
  /** Characters a person writes around an amount that do not change it ("₦", "%"): left out before reading. */
  marks?: string;
}

/**
 * An amount: digits with at most one point ("2." while a person types reads as 2), thousands
 * separated by commas only where they stand every three digits ("1,500.50"); a comma anywhere
 * else could be a decimal comma, so it is refused rather than read as some other number.
 */
export function readAmount(text: string, limits: AmountLimits = {}): TypedNumber {
  let t = text.trim();
  for (const mark of limits.marks ?? "") t = t.split(mark).join("");
  t = t.trim();
  if (t === "") return { kind: "blank" };
  if (GROUPED_AMOUNT.test(t)) t = t.replace(/,/g, "");
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(t)) return { kind: "notNumber" };
  const fraction = t.split(".")[1] ?? "";
  if (limits.decimals !== undefined && fraction.length > limits.decimals) return { kind: "decimals", most: limits.decimals };
  const value = Number(t.endsWith(".") ? t.slice(0, -1) : t);
  if (limits.max !== undefined && value > limits.max) return { kind: "above", most: limits.max };
  if (limits.min !== undefined && value < limits.min) return { kind: "below", least: limits.min };
  return { kind: "number", value };
}

/** The value of a reading that is a number, else null. */
export const typedValue = (r: TypedNumber): number | null => (r.kind === "number" ? r.value : null);

/**
 * What a figure shows while it has no number: a box it is worked out from holds none (refused, half
 * typed or emptied), or it has not been read yet.
 */
export const NO_FIGURE = "—";

/**
 * A figure worked out from boxes' numbers: only while every one of them is a number (null stands for
 * a box that holds none), else null. A figure is never worked out from part of a box's text or from
 * the number it held before.
 */
export function figureFrom<const T extends readonly (number | null)[]>(values: T, work: (...v: { [K in keyof T]: number }) => number): number | null {
  if (values.some((v) => v === null || !Number.isFinite(v))) return null;
  return work(...(values as unknown as { [K in keyof T]: number }));
}

/** The sum of figures, or null while any one of them is not worked out. */
export function sumOf(values: readonly (number | null)[]): number | null {
  let sum = 0;
  for (const v of values) {
    if (v === null || !Number.isFinite(v)) return null;
    sum += v;
  }
  return sum;
}

/** A figure as the screen shows it: formatted, or "—" while it cannot be worked out. */
export function shownFigure(value: number | null, format: (n: number) => string = String): string {
  return value === null || !Number.isFinite(value) ? NO_FIGURE : format(value);
}
