// A manager's approval of a removal or a discount: who may approve, what the manager reads, and the
// discount's amount. Pure.
import { roundMoney } from "./money";
import { VOID_RIGHT, type Money } from "./voidRules";

export type ApprovalKind = "void" | "discount";

export interface ApprovalRequest {
  kind: ApprovalKind;
  summary: string;
  amount: number;
}

export interface ApprovalResult {
  /** Absent for an approval checked on this till without a connection. */
  id?: string;
  kind: ApprovalKind;
  approverId: string;
  approverName: string;
  approvedAt: string;
  offline: boolean;
}

export interface Approver {
  id: string;
  name: string;
  hasPin: boolean;
  locked: boolean;
  digits: number;
  isOwner: boolean;
}

export interface DiscountInput {
  type: "percent" | "fixed";
  value: number;
}

export const APPROVAL_TEXTS = {
  title: "Manager approval",
  padTitle: "Enter your PIN to approve",
  another: "Choose another manager",
  cancel: "Cancel",
  noPins: "No manager has a PIN yet. Set PINs in Staff.",
  offlineVoid: "Without internet, only a manager who has signed in on this till can approve.",
  needsInternet: "Manager approval needs an internet connection.",
  wrongPin: "That PIN isn't right.",
} as const;

const firstName = (name: string) => name.trim().split(/\s+/)[0] ?? "";

export const ApprovalRules = {
  canVoid: (salesMask: number): boolean => (salesMask & VOID_RIGHT.bit) !== 0,

  voidNeedsPin: (voidsNeedPin: boolean, salesMask: number): boolean => voidsNeedPin && !ApprovalRules.canVoid(salesMask),

  validDiscount: (d: DiscountInput): boolean => Number.isFinite(d.value) && d.value > 0 && (d.type !== "percent" || d.value <= 100),

  /** The discount on a subtotal: never more than the subtotal nor below 0, to the cent. */
  discountAmount(subtotal: number, d: DiscountInput): number {
    const raw = d.type === "percent" ? (subtotal * d.value) / 100 : d.value;
    return roundMoney(Math.max(0, Math.min(Math.max(0, subtotal), raw)));
  },

  discountRequest(subtotal: number, d: DiscountInput, money: Money): ApprovalRequest {
    const amount = ApprovalRules.discountAmount(subtotal, d);
    const summary = d.type === "percent" ? `${d.value}% off · ${money(amount)}` : `${money(amount)} off`;
    return { kind: "discount", summary, amount };
  },

  /** Whether a person can be picked: a PIN, not locked, and offline one of those known on this till. */
  pickable(p: Approver, offlineKnown: readonly string[] | null): boolean {
    return p.hasPin && !p.locked && (offlineKnown === null || offlineKnown.includes(p.id));
  },

  /** The one person to preselect, when exactly one can be picked. */
  onlyChoice(people: readonly Approver[], offlineKnown: readonly string[] | null): string | null {
    const can = people.filter((p) => ApprovalRules.pickable(p, offlineKnown));
    return can.length === 1 ? can[0]!.id : null;
  },

  padTitle: (person: Approver | null): string => (person ? `${firstName(person.name)}, approve?` : APPROVAL_TEXTS.padTitle),

  discountLabel: (d: DiscountInput, money: Money): string => (d.type === "percent" ? `${d.value}% off` : `${money(d.value)} off`),

  approvedLabel: (by: string): string => `Approved by ${firstName(by)}`,
};
