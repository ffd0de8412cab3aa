// A list filter's number box: what is no number is said so, never cut or stripped into a filter.
import { describe, expect, it } from "vitest";
import { numberFilterRefusal } from "../../src/ui/NumberFilterBox";
import { figureFrom, readAmount, readWhole, shownFigure, sumOf } from "../../src/ui/typedNumbers";

describe("typed numbers", () => {
  it.each([
    ["1500", { kind: "number", value: 1500 }],
    [" 1,500.50 ", { kind: "number", value: 1500.5 }],
    ["2.", { kind: "number", value: 2 }],
    [".5", { kind: "number", value: 0.5 }],
    ["", { kind: "blank" }],
    ["1,5", { kind: "notNumber" }],
    ["1.2.3", { kind: "notNumber" }],
    ["1O00", { kind: "notNumber" }],
    ["-5", { kind: "notNumber" }],
    ["1e3", { kind: "notNumber" }],
  ])("the amount %j reads as %j", (text, reading) => {
    expect(readAmount(text)).toEqual(reading);
  });

  it.each([
    ["12.345", { decimals: 2 }, { kind: "decimals", most: 2 }],
    ["₦ 2,000", { marks: "₦" }, { kind: "number", value: 2000 }],
    ["5%", { marks: "%", max: 100 }, { kind: "number", value: 5 }],
    ["150%", { marks: "%", max: 100 }, { kind: "above", most: 100 }],
    ["0.5", { min: 1 }, { kind: "below", least: 1 }],
  ] as const)("the amount %j with %j reads as %j", (text, limits, reading) => {
    expect(readAmount(text, limits)).toEqual(reading);
  });

  it.each([
    ["36", {}, { kind: "number", value: 36 }],
    ["1500000", { max: 100000, digits: 6 }, { kind: "above", most: 100000 }],
    ["0000012", { max: 100000, digits: 6 }, { kind: "digits", most: 6 }],
    ["0", { min: 1 }, { kind: "below", least: 1 }],
    ["2.5", {}, { kind: "notNumber" }],
    ["1 000", {}, { kind: "notNumber" }],
    ["1,500", {}, { kind: "number", value: 1500 }],
    ["12,000,000", {}, { kind: "number", value: 12000000 }],
    ["1,5", {}, { kind: "notNumber" }],
    ["1,500,0", {}, { kind: "notNumber" }],
    [",500", {}, { kind: "notNumber" }],
    ["100,000", { max: 100000, digits: 6 }, { kind: "number", value: 100000 }],
  ] as const)("the whole number %j with %j reads as %j", (text, limits, reading) => {
    expect(readWhole(text, limits)).toEqual(reading);
  });
});

describe("figures worked out from boxes", () => {
  it.each<[(number | null)[], string]>([
    [[2, 1500], "₦3000"],
    [[2, null], "—"],
    [[Number.NaN, 3], "—"],
    [[0, 0], "₦0"],
  ])("from %j a line total shows %j", (values, shown) => {
    const money = (n: number) => `₦${n}`;
    expect(shownFigure(figureFrom(values, (q, c) => q! * c!), money)).toBe(shown);
    expect(shownFigure(sumOf(values), money) === "—").toBe(shown === "—");
  });
});

describe("a filter's number box", () => {
  it.each([
    ["1500", false, null],
    ["", false, null],
    ["1O00", false, "Type an amount, like 1500"],
    ["3", true, null],
    ["2.7", true, "Use a whole number, like 3"],
    ["-1", true, "Use a whole number, like 3"],
  ])("%j (whole %s) is refused with %j", (text, whole, said) => {
    expect(numberFilterRefusal(text, whole)).toBe(said);
  });
});
