// Times along one sale's way from "Complete sale" to "Sale done", for the recording bench to split
// the wait into its steps. Page thread only. Only the latest sale's marks are kept.
export interface SaleMark {
  step: string;
  /** `performance.now()` when the step ended. */
  at: number;
}

let marks: SaleMark[] = [];

const now = () => (typeof performance === "undefined" ? Date.now() : performance.now());

export const SaleMarks = {
  /** A new sale's first mark; the previous sale's marks go. */
  begin(step: string): void {
    marks = [{ step, at: now() }];
  },
  mark(step: string): void {
    marks.push({ step, at: now() });
  },
  /** The latest sale's marks in the order they were made, and forgets them. */
  take(): SaleMark[] {
    const out = marks;
    marks = [];
    return out;
  },
};
