// What the approval pad, the removal setting and the price checker put on the page for a state, as markup text.
import { describe, expect, it } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { ApprovalDialogView } from "../../src/selling/ApprovalDialog";
import { APPROVAL_INITIAL_STATE, type ApprovalState } from "../../src/selling/approvalStore";
import type { Approver } from "../../src/selling/approvalRules";
import { VoidSettingsView } from "../../src/selling/VoidSettingsPage";
import { PriceCheckerView } from "../../src/selling/PriceCheckerScreen";
import { PriceCheckRules } from "../../src/selling/priceCheckerRules";
import { Helpers } from "../../src/selling/money";

const text = (c: unknown, props: object) =>
  renderToStaticMarkup(createElement(c as never, props as never))
    .replace(/<[^>]*>/g, "|")
    .split("|")
    .filter((t) => t.trim() !== "")
    .join(" | ")
    .replace(/&#x27;/g, "'");

const person = (id: string, name: string, over: Partial<Approver> = {}): Approver => ({ id, name, hasPin: true, locked: false, digits: 4, isOwner: false, ...over });
const noop = () => {};
const pad = (over: Partial<ApprovalState>) =>
  text(ApprovalDialogView, {
    state: { ...APPROVAL_INITIAL_STATE, request: { kind: "void", summary: "Remove Rice · ₦1,200", amount: 1200 }, ...over },
    onPick: noop, onUnpick: noop, onKey: noop, onCancel: noop,
  });

describe("the approval pad", () => {
  it.each<[string, Partial<ApprovalState>, string[], string[]]>([
    ["nobody with a PIN", { people: [person("a", "Amara Okafor", { hasPin: false })] }, ["Manager approval", "Remove Rice · ₦1,200", "No manager has a PIN yet. Set PINs in Staff.", "Cancel"], []],
    ["two to choose from", { people: [person("a", "Amara Okafor"), person("b", "Bola Adeyemi"), person("c", "Locked One", { locked: true })] }, ["Amara Okafor", "Bola Adeyemi"], ["Locked One", "approve?"]],
    ["one picked of two", { people: [person("a", "Amara Okafor"), person("b", "Bola Adeyemi")], picker: { person: "b", entry: "12", error: "That PIN isn't right.", isChecking: false } }, ["Bola, approve?", "That PIN isn't right.", "Choose another manager"], []],
    ["the only one", { people: [person("b", "Bola Adeyemi")], picker: { person: "b", entry: "", error: null, isChecking: false } }, ["Bola, approve?"], ["Choose another manager"]],
    ["offline with nobody known", { loadError: "Without internet, only a manager who has signed in on this till can approve." }, ["Without internet, only a manager who has signed in on this till can approve."], []],
  ])("%s", (_what, state, shown, hidden) => {
    const t = pad(state);
    for (const s of shown) expect(t).toContain(s);
    for (const s of hidden) expect(t).not.toContain(s);
  });

  it("shows nothing without a request", () => {
    expect(text(ApprovalDialogView, { state: APPROVAL_INITIAL_STATE, onPick: noop, onUnpick: noop, onKey: noop, onCancel: noop })).toBe("");
  });
});

describe("the removal setting", () => {
  it("says who may change it and disables the switch otherwise", () => {
    const view = (canChange: boolean) =>
      renderToStaticMarkup(createElement(VoidSettingsView, { needPin: true, canChange, saving: false, onToggle: noop, onBack: noop }));
    expect(view(false)).toContain("Only the owner can change this.");
    expect(view(false)).toMatch(/role="switch"[^>]*disabled/);
    expect(view(true)).not.toContain("Only the owner can change this.");
    expect(view(true)).not.toMatch(/disabled/);
  });
});

describe("the price checker's screen", () => {
  const money = (n: number) => Helpers.currencyFormat(n, "NGN");
  const promo = {
    name: "Weekend deals", banner_key: null, ends_at: "2026-03-11T12:00:00", offer: { type: "percentage", value: 10 },
    items: [1, 2, 3, 4, 5].map((i) => ({ name: `Item ${i}`, img_path: null, price: 90, old_price: 100, has_variants: i === 1 })),
  };
  const screen = (over: object) =>
    text(PriceCheckerView, {
      shopName: "Corner Shop", isChecking: false, result: null, promo: null, money, now: new Date("2026-03-10T09:00:00"), askExit: false,
      onExitCancel: noop, onExitConfirm: noop, ...over,
    });

  it.each<[string, object, string[], string[]]>([
    ["idle with a promotion", { promo }, ["Scan a product", "Hold the barcode under the scanner to see its price", "Weekend deals", "10% off", "Ends tomorrow", "Item 1 · From ₦90", "₦100", "Item 4"], ["Item 5"]],
    ["looking up", { isChecking: true }, ["Checking…"], ["Scan a product"]],
    ["an answer", { result: PriceCheckRules.view({ kind: "not_found" }, money) }, ["We couldn't find that item", "Please ask a member of staff"], ["Scan a product"]],
    ["leaving", { askExit: true }, ["Sign out of the price checker?", "It opens again with this account's password.", "Cancel", "Sign out"], []],
  ])("%s", (_what, over, shown, hidden) => {
    const t = screen(over);
    for (const s of shown) expect(t).toContain(s);
    for (const s of hidden) expect(t).not.toContain(s);
  });
});
