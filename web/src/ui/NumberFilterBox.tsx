// A list filter's number box (an amount or a count range's end). The text stays as typed: a filter
// set from a number cut or stripped out of it, or quietly cleared, would list other rows than the
// person asked for. Text that is no number is said so beside the box, and the filter keeps the last
// number the box read as until the text is fixed; an emptied box clears the filter.
import { useEffect, useState } from "react";
import { readAmount, readWhole, type TypedNumber } from "./typedNumbers";

export const NUMBER_FILTER_TEXTS = {
  amount: "Type an amount, like 1500",
  whole: "Use a whole number, like 3",
} as const;

const read = (text: string, whole: boolean): TypedNumber => (whole ? readWhole(text) : readAmount(text));

/** Why a filter box's text is no number, or null (an empty box included). */
export function numberFilterRefusal(text: string, whole = false): string | null {
  const k = read(text, whole).kind;
  return k === "number" || k === "blank" ? null : whole ? NUMBER_FILTER_TEXTS.whole : NUMBER_FILTER_TEXTS.amount;
}

interface Props {
  label: string;
  placeholder?: string;
  /** The filter's number, or null when it is not set. */
  value: number | null;
  onValue(n: number | null): void;
  /** A count: whole numbers only. */
  whole?: boolean;
}

export function NumberFilterBox({ label, placeholder, value, onValue, whole = false }: Props) {
  const [text, setText] = useState(value === null ? "" : String(value));
  // A filter changed elsewhere (cleared, or put back) shows as itself; one this box set stays as typed.
  useEffect(() => {
    const r = read(text, whole);
    const shown = r.kind === "number" ? r.value : r.kind === "blank" ? null : undefined;
    if (shown !== undefined && shown !== value) setText(value === null ? "" : String(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);
  const said = numberFilterRefusal(text, whole);
  return (
    <span className="ui-number-filter">
      <input
        aria-label={label}
        placeholder={placeholder}
        inputMode={whole ? "numeric" : "decimal"}
        aria-invalid={said ? true : undefined}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          const r = read(e.target.value, whole);
          if (r.kind === "number") onValue(r.value);
          else if (r.kind === "blank") onValue(null);
        }}
      />
      {said ? <small className="ui-refusal" role="alert">{said}</small> : null}
    </span>
  );
}
