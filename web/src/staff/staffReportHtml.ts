// The staff report: one A4 landscape HTML document of the listed members that html_to_pdf turns into
// a PDF. Pure. Every text goes in escaped and the document carries no script and no remote picture.
import { Helpers } from "../selling/money";
import { escapeHtml as esc } from "../selling/receiptHtml";
import type { StaffRow } from "./rightsApi";
import type { StaffFilters } from "./staffStore";

export interface StaffReportInput {
  shopName: string;
  /** The currency's symbol, written before every amount. */
  symbol: string;
  exportedBy: string | null;
  at: Date;
  filters: Pick<StaffFilters, "status" | "performance">;
  rows: StaffRow[];
  /** The shop logo as a data address; anything else shows the initials. */
  logo?: string | null;
  /** Whether the reader may see costs and the profit over them (`seesCosts`): "Profit (30d)" only then. */
  costs: boolean;
}

// Amounts as the staff list and every screen write them, under the symbol the document was given.
const amount = (symbol: string, n: number) => Helpers.symbolFormat(symbol, n);
const members = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The first letters of the shop name's first two words, standing in for its logo. */
export function shopInitials(name: string): string {
  return name.trim().split(/\s+/).slice(0, 2).map((w) => w.charAt(0).toUpperCase()).join("");
}

/** "Generated " with the en-US short date and the 12-hour time. */
export function generatedLine(at: Date): string {
  const day = at.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
  const time = at.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit", hour12: true });
  return `Generated ${day} at ${time}`;
}

/** The filter line: the chosen status and performance, then the member count, joined by " · ". */
export function filterLine(filters: StaffReportInput["filters"], count: number): string {
  const parts: string[] = [];
  if (filters.status) parts.push(`Status: ${filters.status === "active" ? "Active" : "Inactive"}`);
  if (filters.performance) parts.push(`Performance: ${filters.performance === "no-sales" ? "No sales (30d)" : "Has sales (30d)"}`);
  parts.push(members(count, "staff member"));
  return parts.join(" · ");
}

/** A member's share of all sales, signed with one decimal; empty when nothing was sold. */
export function salesShare(sales: number, total: number): string {
  if (!(total > 0)) return "";
  const share = (sales / total) * 100;
  return `${share >= 0 ? "+" : ""}${share.toFixed(1)}%`;
}

const STYLES = `
@page { size: A4 landscape; margin: 12mm; }
body { font-family: sans-serif; color: #111; font-size: 11px; margin: 0; }
.head { display: flex; align-items: center; gap: 12px; border-bottom: 2px solid #111; padding-bottom: 8px; }
.logo { width: 40px; height: 40px; border-radius: 8px; background: #111; color: #fff; display: flex; align-items: center; justify-content: center; font-weight: 700; }
.head h1 { margin: 0; font-size: 18px; }
.muted { color: #555; }
.boxes, .cards { display: flex; gap: 8px; margin: 10px 0; }
.boxes div, .cards div { border: 1px solid #ccc; border-radius: 6px; padding: 6px 10px; flex: 1; }
.cards strong { display: block; font-size: 14px; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; padding: 4px 6px; border-bottom: 1px solid #ddd; vertical-align: top; }
td small { display: block; color: #555; }
tfoot td { font-weight: 700; border-top: 2px solid #111; }
`;

export function buildStaffReportHtml(p: StaffReportInput): string {
  const rows = p.rows;
  const n = (v: unknown) => Number(v ?? 0) || 0;
  const totals = rows.reduce((t, r) => ({ sales: t.sales + n(r.totalSales), orders: t.orders + n(r.totalOrders), profit: t.profit + n(r.totalProfit) }), { sales: 0, orders: 0, profit: 0 });
  const status = p.filters.status === "active" ? "Active Only" : p.filters.status === "inactive" ? "Inactive Only" : "All Staff";
  const perf = p.filters.performance === "has-sales" ? "Has Sales (30d)" : p.filters.performance === "no-sales" ? "No Sales (30d)" : "All Performance";
  const body = rows
    .map((r, i) => {
      const share = salesShare(n(r.totalSales), totals.sales);
      return `<tr><td>${i + 1}</td><td>${esc(r.fullName)}<small>${esc(r.email ?? "")}</small></td><td>${esc(r.roleName ?? "")}</td><td>${esc(r.phone || "—")}</td>` +
        `<td>${esc(amount(p.symbol, n(r.totalSales)))}${share ? `<small>${esc(share)}</small>` : ""}</td><td>${n(r.totalOrders)}</td>` +
        `${p.costs ? `<td>${esc(amount(p.symbol, n(r.totalProfit)))}</td>` : ""}<td>${r.isActive ? "Active" : "Inactive"}</td></tr>`;
    })
    .join("");
  return (
    `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Staff Report</title><style>${STYLES}</style></head><body>` +
    `<div class="head">${p.logo?.startsWith("data:image/") ? `<img class="logo" src="${esc(p.logo)}" alt="">` : `<div class="logo">${esc(shopInitials(p.shopName))}</div>`}<div><h1>${esc(p.shopName)}</h1><div class="muted">Brenvik POS</div></div>` +
    `<div style="margin-left:auto;text-align:right"><h1>Staff Report</h1><div class="muted">${esc(generatedLine(p.at))}</div>` +
    `<div class="muted">Exported by ${esc(p.exportedBy?.trim() || "Staff")}</div></div></div>` +
    `<p class="muted">${esc(filterLine(p.filters, rows.length))}</p>` +
    `<div class="boxes"><div>Status<br><strong>${status}</strong></div><div>Performance<br><strong>${perf}</strong></div></div>` +
    `<div class="cards"><div>Total Staff<strong>${rows.length}</strong></div><div>Total Sales (30d)<strong>${esc(amount(p.symbol, totals.sales))}</strong></div>` +
    `<div>Orders (30d)<strong>${totals.orders}</strong></div>${p.costs ? `<div>Profit (30d)<strong>${esc(amount(p.symbol, totals.profit))}</strong></div>` : ""}</div>` +
    `<h2>Staff Members</h2><table><thead><tr><th>#</th><th>Name</th><th>Role</th><th>Phone</th><th>Sales (30d)</th><th>Orders (30d)</th>${p.costs ? "<th>Profit (30d)</th>" : ""}<th>Status</th></tr></thead>` +
    `<tbody>${body}</tbody><tfoot><tr><td colspan="4">Totals (${members(rows.length, "member")})</td><td>${esc(amount(p.symbol, totals.sales))}</td>` +
    `<td>${totals.orders}</td>${p.costs ? `<td>${esc(amount(p.symbol, totals.profit))}</td>` : ""}<td></td></tr></tfoot></table></body></html>`
  );
}
