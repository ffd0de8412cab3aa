// The checks of the "Add stock" and "Adjust batch" forms, in the order the person reads them, and the
// arguments the checked flows send once nothing is wrong. Pure.
import { readAmount, typedValue } from "../ui/typedNumbers";
import { BatchMath, STOCK_LIMITS, isDay, qtyText, unitsText, wholeNumber, type AdjustTab, type BatchAddValues, type BatchAdjustValues, type BatchPlan } from "./stockRules";

export interface FormIssue {
  field: "optionId" | "locationId" | "qty" | "cost" | "expiryDate" | "categoryId" | "note";
  message: string;
}

export interface BatchAddContext {
  hasVariants: boolean;
  /** The product's variants that are turned on. */
  optionIds: readonly string[];
  /** Where this person may add stock. */
  locationIds: readonly string[];
  /** The base cost, used when the cost is left blank. */
  defaultCost: number | null;
  onHand: number;
  /** `YYYY-MM-DD`. */
  today: string;
}

export interface BatchAddArgs {
  optionId: string | null;
  locationId: string;
  qty: number;
  cost: number | null;
  expiryDate: string | null;
  reason: string;
}

export interface BatchAddResult {
  issues: FormIssue[];
  warnings: string[];
  before: number;
  /** Null while the quantity box holds no quantity. */
  after: number | null;
  args: BatchAddArgs | null;
}

const noteIssue = (note: string): FormIssue | null =>
  note.trim().length > STOCK_LIMITS.note ? { field: "note", message: "Keep the note under " + STOCK_LIMITS.note + " characters" } : null;

export const BatchAddCheck = {
  run(v: BatchAddValues, ctx: BatchAddContext): BatchAddResult {
    const issues: FormIssue[] = [];
    const warnings: string[] = [];
    const optionId = ctx.hasVariants ? v.optionId : null;
    if (ctx.hasVariants) {
      if (!v.optionId) issues.push({ field: "optionId", message: "Pick which variant this stock is for" });
      else if (!ctx.optionIds.includes(v.optionId)) issues.push({ field: "optionId", message: "That variant is turned off. Pick another" });
    }
    if (!v.locationId) issues.push({ field: "locationId", message: "Pick where this stock is kept" });
    else if (!ctx.locationIds.includes(v.locationId)) issues.push({ field: "locationId", message: "You can't add stock at that location" });

    let qty: number | null = null;
    if (v.qty.trim() === "") issues.push({ field: "qty", message: "Enter how many you're adding" });
    else {
      const n = wholeNumber(v.qty, true);
      if (n === null) issues.push({ field: "qty", message: "Use a whole number, like 12" });
      else if (n < 1) issues.push({ field: "qty", message: "Add at least 1" });
      else if (n > STOCK_LIMITS.maxQty) issues.push({ field: "qty", message: "That's more than " + qtyText(STOCK_LIMITS.maxQty) + " in one go. Check the number" });
      else qty = n;
    }

    let cost: number | null = null;
    const typed = v.cost.trim();
    if (typed === "") {
      cost = ctx.defaultCost;
      if (cost === null) warnings.push("No cost yet, so this stock adds nothing to your stock value or profit");
    } else if (typedValue(readAmount(typed, { marks: "₦" })) === null) {
      issues.push({ field: "cost", message: "Cost must be a number, like 250 or 250.25" });
    } else {
      cost = typedValue(readAmount(typed, { marks: "₦" }))!;
      if (cost === 0) warnings.push("A cost of 0 counts this stock as free");
    }

    let expiryDate: string | null = null;
    if (v.hasExpiry) {
      if (!isDay(v.expiryDate)) issues.push({ field: "expiryDate", message: "Pick the date it expires, or turn Expires off" });
      else {
        expiryDate = v.expiryDate;
        if (expiryDate < ctx.today) warnings.push("That date has passed, so this stock will show as expired");
      }
    }
    const note = noteIssue(v.note);
    if (note) issues.push(note);

    // What the stock comes to stands on the quantity typed: none while the box holds no quantity.
    const after = qty === null ? null : ctx.onHand + qty;
    const args =
      issues.length === 0 && qty !== null && v.locationId
        ? { optionId, locationId: v.locationId, qty, cost, expiryDate, reason: v.note.trim() || `Added ${unitsText(qty)}` }
        : null;
    return { issues, warnings, before: ctx.onHand, after, args };
  },
};

export interface BatchAdjustContext {
  remaining: number;
  expiryDate: string | null;
  /** The removal categories still offered. */
  categoryIds: readonly string[];
  today: string;
}

export type BatchAdjustArgs =
  | { kind: "decrease"; newQty: number; removed: number; categoryId: string; reason: string }
  | { kind: "increase"; added: number; reason: string }
  | { kind: "expiry"; expiryDate: string | null; reason: string };

export interface BatchAdjustResult {
  issues: FormIssue[];
  warnings: string[];
  plan: BatchPlan | null;
  /** "<before> → <after>" for a quantity change. */
  change: string | null;
  args: BatchAdjustArgs | null;
}

function expiryTab(v: BatchAdjustValues, ctx: BatchAdjustContext, issues: FormIssue[], warnings: string[]): BatchAdjustArgs | null {
  const next = v.expiryDate && v.expiryDate.trim() !== "" ? v.expiryDate : null;
  const current = ctx.expiryDate ? ctx.expiryDate.slice(0, 10) : null;
  if (next !== null && !isDay(next)) {
    issues.push({ field: "expiryDate", message: "Pick a valid date" });
    return null;
  }
  if (next === current) {
    issues.push({ field: "expiryDate", message: "Pick a different date to change it" });
    return null;
  }
  if (next !== null && next < ctx.today) warnings.push("That date has passed, so this batch will show as expired");
  return { kind: "expiry", expiryDate: next, reason: v.note.trim() || (next ? `Expiry changed to ${next}` : "Expiry date removed") };
}

function quantityTab(tab: "count" | "remove", v: BatchAdjustValues, ctx: BatchAdjustContext, plan: BatchPlan, issues: FormIssue[]): BatchAdjustArgs | null {
  if (!plan.ok) {
    issues.push({ field: "qty", message: plan.issue });
    return null;
  }
  const note = v.note.trim();
  if (plan.change === "none") {
    issues.push({ field: "qty", message: "That matches what's recorded. Nothing to change" });
    return null;
  }
  if (plan.change === "increase") {
    if (plan.added > STOCK_LIMITS.maxQty) {
      issues.push({ field: "qty", message: "That's more than " + qtyText(STOCK_LIMITS.maxQty) + " extra. Check the number" });
      return null;
    }
    return { kind: "increase", added: plan.added, reason: note || "Found " + unitsText(plan.added) + " more when counting" };
  }
  if (!v.categoryId) {
    issues.push({ field: "categoryId", message: tab === "count" ? "Choose why some are missing" : "Choose why you're removing them" });
    return null;
  }
  if (!ctx.categoryIds.includes(v.categoryId)) {
    issues.push({ field: "categoryId", message: "That reason is no longer available. Choose another" });
    return null;
  }
  const reason = note || (tab === "count" ? `Counted ${qtyText(plan.newQty)}, ${qtyText(plan.removed)} missing` : `Removed ${unitsText(plan.removed)}`);
  return { kind: "decrease", newQty: plan.newQty, removed: plan.removed, categoryId: v.categoryId, reason };
}

export const BatchAdjustCheck = {
  run(v: BatchAdjustValues, ctx: BatchAdjustContext): BatchAdjustResult {
    const issues: FormIssue[] = [];
    const warnings: string[] = [];
    const tab: AdjustTab = v.tab;
    let plan: BatchPlan | null = null;
    let change: string | null = null;
    let args: BatchAdjustArgs | null;
    if (tab === "expiry") args = expiryTab(v, ctx, issues, warnings);
    else {
      plan = BatchMath.plan(ctx.remaining, tab, v.qty);
      if (plan.ok && plan.change !== "none") change = `${qtyText(ctx.remaining)} → ${qtyText(plan.change === "increase" ? ctx.remaining + plan.added : plan.newQty)}`;
      args = quantityTab(tab, v, ctx, plan, issues);
    }
    const note = noteIssue(v.note);
    if (note) issues.push(note);
    return { issues, warnings, plan, change, args: issues.length === 0 ? args : null };
  },
};
