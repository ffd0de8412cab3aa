import type { ReportPeriod } from "./periods";

export function PeopleTab(_: { shopId: string; period: ReportPeriod }) { return null; }
