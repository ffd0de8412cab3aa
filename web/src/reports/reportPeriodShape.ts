// The period a report tab is asked for: its days, the comparison days and the sales channel. Days are
// "YYYY-MM-DD" texts of the shop's clock (periods/shopDays.ts).

export type ReportChannel = "all" | "online" | "in_store";

export type ReportPeriod = { start: string; end: string; compareStart: string; compareEnd: string; channel: ReportChannel };
