// The period a report tab is asked for, as the reports screen makes it (periods.ts).
export type { ReportChannel, ReportPeriod } from "./periods";
