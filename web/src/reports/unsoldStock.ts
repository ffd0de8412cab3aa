// The shop report's "unsold" insight reads the products report's figure: one rule for stock that is
// not selling.
export { unsoldStock } from "./productsReportUnsold";
export { UNSOLD_DAYS, type UnsoldStock } from "./productsReport";
