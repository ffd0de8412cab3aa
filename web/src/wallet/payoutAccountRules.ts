// Bank accounts that receive payouts and the transfers sent to them: number checks, the name check's
// texts, transfer statuses and the add dialog's steps. Pure.

/** A Nigerian account number (NUBAN) has exactly ten digits. */
export const NUBAN_LENGTH = 10;

export interface PayoutMethod {
  id: string;
  bankName: string;
  bankCode: string;
  accountNumber: string;
  accountName: string;
  isPrimary: boolean;
  status?: string | null;
  nameMatchStatus?: string | null;
  recipientCode?: string | null;
  verifiedAt?: string | null;
  archivedAt?: string | null;
  createdAt?: string | null;
}

export interface Bank {
  code: string;
  name: string;
}

export interface PayoutTransfer {
  id: string;
  status: string;
  grossAmount: number;
  fee: number;
  netAmount: number;
  bankName?: string | null;
  accountNumberLast4?: string | null;
  paystackReference?: string | null;
  transferCode?: string | null;
  failureReason?: string | null;
  initiatedAt?: string | null;
  settledAt?: string | null;
  walletTransactionId?: string | null;
}

export const AccountNumber = {
  /** What the field keeps of typed or pasted text: its digits, at most ten. */
  clean: (text: string) => text.replace(/\D/g, "").slice(0, NUBAN_LENGTH),
  isValid: (text: string) => /^\d{10}$/.test(text),
  /** "••••6789" */
  masked: (number: string) => `••••${number.slice(-4)}`,
};

export const isNameMatched = (status: string | null | undefined) => status === "matched";

export const NAME_CHECK = {
  matched: { title: "Name verified", text: "The account name matches your registered legal name." },
  mismatch: {
    title: "Name mismatch",
    text: "This account name doesn’t match your legal name. The account will be saved but payouts to it are on hold pending review.",
  },
  flagged: "Name mismatch — payouts to this account are on hold pending review.",
};

const TRANSFER_STATUS: Record<string, [string, boolean]> = {
  paid: ["Paid", false],
  pending: ["Pending", false],
  processing: ["Processing", false],
  failed: ["Failed", true],
  reversed: ["Reversed", true],
};

/** A transfer's status label, and whether it is a problem; a status we don't know is shown as it came. */
export function transferStatus(status: string): { label: string; problem: boolean } {
  const known = Object.prototype.hasOwnProperty.call(TRANSFER_STATUS, status) ? TRANSFER_STATUS[status] : undefined;
  return known ? { label: known[0], problem: known[1] } : { label: status, problem: false };
}

/** Banks whose name holds every word of the search, in any case. */
export function filterBanks(banks: Bank[], query: string): Bank[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return banks;
  return banks.filter((b) => {
    const name = b.name.toLowerCase();
    return words.every((w) => name.includes(w));
  });
}

// The add dialog ------------------------------------------------------------------------------------

export type AddStep = "bank" | "account" | "confirm";

export interface AddDraft {
  bankCode: string;
  bankName: string;
  accountNumber: string;
  resolvedName: string;
  nameMatchStatus: string;
}

export const EMPTY_DRAFT: AddDraft = { bankCode: "", bankName: "", accountNumber: "", resolvedName: "", nameMatchStatus: "" };

/** The draft after going back to `step`: the bank step starts over; the account step keeps only the bank. */
export function draftBackTo(step: AddStep, draft: AddDraft): AddDraft {
  if (step === "bank") return { ...EMPTY_DRAFT };
  if (step === "account") return { ...EMPTY_DRAFT, bankCode: draft.bankCode, bankName: draft.bankName };
  return draft;
}

/** The list after `id` became the primary account: only that one is primary. */
export const withPrimary = (methods: PayoutMethod[], id: string) => methods.map((m) => ({ ...m, isPrimary: m.id === id }));

/** The list after `id` was removed: archived, not primary, stamped with when. */
export const withArchived = (methods: PayoutMethod[], id: string, at: string) =>
  methods.map((m) => (m.id === id ? { ...m, status: "archived", isPrimary: false, archivedAt: at } : m));
