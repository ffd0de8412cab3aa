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

/** A whole number: digits only, spaces around them aside. */
export function readWhole(text: string, limits: WholeLimits = {}): TypedNumber {
  const t = text.trim();
  if (t === "") return { kind: "blank" };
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
  if (/^\d{1,3}(,\d{3})+(\.\d*)?$/.test(t)) t = t.replace(/,/g, "");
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
