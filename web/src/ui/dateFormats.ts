// Date and time texts for list rows. `toLocaleString` and its kin build a new formatter on every
// call, which costs more than the rest of a row; a windowed list draws rows as it scrolls, so each
// locale and style gets one formatter, made when first asked for. Page thread only.
const made = new Map<string, Intl.DateTimeFormat>();

/** The formatter `new Intl.DateTimeFormat(locale, options)` would give, made once. */
export function dateFormat(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ""}\u0000${JSON.stringify(options)}`;
  let f = made.get(key);
  if (!f) made.set(key, (f = new Intl.DateTimeFormat(locale, options)));
  return f;
}

/**
 * What `date.toLocaleString(locale, options)` (or its date or time form, for options naming only
 * those) writes, through the kept formatter. A date that cannot be read is "Invalid Date", as there,
 * where a formatter would throw.
 */
export function dateText(date: Date, locale: string | undefined, options: Intl.DateTimeFormatOptions): string {
  return Number.isNaN(date.getTime()) ? "Invalid Date" : dateFormat(locale, options).format(date);
}
