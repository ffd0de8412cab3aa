import type { ReportPeriod } from "./periods";

export function ProductsTab(_: { shopId: string; period: ReportPeriod }) { return null; }
