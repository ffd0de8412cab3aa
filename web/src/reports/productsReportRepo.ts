// Products of a period for the products tab: the till's database or the server, by the source rule.
import type { ProductsReport } from "./productsReport";
import { localProductsReport, type ReportClock } from "./productsReportLocal";
import { readReport } from "./productsReportSource";
import type { ReportPeriod } from "./periods";

export const ProductsReportRepo = {
  products: (shopId: string, period: ReportPeriod, clock?: ReportClock): Promise<ProductsReport> =>
    readReport(shopId, "products", period, localProductsReport, clock),
};
