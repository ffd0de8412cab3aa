// Money that the schema itself computes and stores (a sale's grand total and amount due, a purchase's
// amount due, the balance per payment method) is rounded to the cent the way roundMoney rounds it, so a
// sale paid in full stores 0 owing rather than 1.1e-13, which every "amount_due > 0" would count.
//
// SQLite's round() is not used: how it rounds halves changed between library versions (round(1.005, 2)
// is 1.01 on the system library and 1.0 on newer ones), and the stored cents must be the same on every
// till and equal to what the pages compute. printf('%.15g') cuts the amount in cents to 15 significant
// digits as roundMoney does; trunc(2c) − trunc(c) then rounds c half away from zero. The amount is
// evaluated once (the two MAX(c) are one aggregate, and the LIMIT keeps SQLite from copying the
// expression into both places that read v), which matters where it is a sum over a table. printf reads
// NULL as 0, so an unknown amount (a purchase without its cost) is kept out of it: with no row left,
// MAX(c) is NULL and so is the result.

/** An SQL expression for `expr` rounded to the cent, halves away from zero; NULL stays NULL, infinities give 0. */
export function sqlRoundMoney(expr: string): string {
  return `(SELECT (CAST(MAX(c) * 2 AS INTEGER) - CAST(MAX(c) AS INTEGER)) / 100.0 FROM (SELECT CAST(printf('%.15g', v * 100) AS REAL) AS c FROM (SELECT (${expr}) AS v LIMIT 1) WHERE v IS NOT NULL))`;
}
