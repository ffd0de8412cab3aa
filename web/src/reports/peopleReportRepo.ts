// Staff and customers of a period for the people tab: the till's database or the server, by the
// source rule.
import type { PeopleReport } from "./peopleReport";
import { localPeopleReport } from "./peopleReportLocal";
import type { ReportClock } from "./productsReportLocal";
import { readReport } from "./productsReportSource";
import type { ReportPeriod } from "./periods";

export const PeopleReportRepo = {
  people: (shopId: string, period: ReportPeriod, clock?: ReportClock): Promise<PeopleReport> =>
    readReport(shopId, "people", period, localPeopleReport, clock),
};
