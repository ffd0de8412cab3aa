// The overview's "Payments overdue" line: what it says for the counts and the rights a person has.
import { describe, expect, it } from "vitest";
import { owingLine } from "../../src/customers/owingCounts";

const both = { sales: true, purchases: true };

describe("payments overdue", () => {
  it.each<[string, number, number, { sales: boolean; purchases: boolean }, ReturnType<typeof owingLine>]>([
    ["nothing overdue", 0, 0, both, { tone: "ok", text: "None overdue" }],
    ["one sale", 1, 0, both, { tone: "red", text: "1 sale" }],
    ["sales and a purchase", 3, 1, both, { tone: "red", text: "3 sales · 1 purchase" }],
    ["purchases only", 0, 2, both, { tone: "red", text: "2 purchases" }],
    ["purchases hidden from a cashier", 2, 5, { sales: true, purchases: false }, { tone: "red", text: "2 sales" }],
    ["only hidden ones overdue", 0, 5, { sales: true, purchases: false }, { tone: "ok", text: "None overdue" }],
    ["neither may be seen", 4, 4, { sales: false, purchases: false }, null],
  ])("%s", (_l, sales_owing, purchases_owing, show, line) => {
    expect(owingLine({ sales_owing, purchases_owing }, show)).toEqual(line);
  });
});
