// Which steps of a new shop's setup are done, whether the checklist shows at all, and whether the
// shop's first sale was just made. Pure: the store reads the counts and the storage flags.

export type SetupStep = "products" | "payments" | "printer" | "team" | "details";

export const SETUP_STEP_ORDER: readonly SetupStep[] = ["products", "payments", "printer", "team", "details"];
export const SETUP_CHECKLIST_MAX_AGE_DAYS = 30;
/** How far back the first-sale check looks: 31 days. */
export const FIRST_SALE_WINDOW_MS = 2_678_400_000;
export const HIDDEN_KEY = "setup_checklist_hidden";
export const FIRST_SALE_KEY = "setup_first_sale_seen";

const DAY_MS = 86_400_000;
const OPTIONAL: ReadonlySet<SetupStep> = new Set(["printer", "team"]);

export interface SetupCounts {
  products: number | null;
  paymentMethods: number | null;
  members: number | null;
  printer: boolean | null;
}

export const SETUP_CHECKLIST_COPY = {
  title: "Get set up",
  progress: (done: number, total: number) => `${done} of ${total} done`,
  hide: "Hide",
  firstSale: "First sale done",
  running: "You're up and running",
  steps: {
    products: ["Add your products", "One at a time, or import a spreadsheet"],
    payments: ["Add how you get paid", "Bank transfer, card terminal or mobile money"],
    printer: ["Connect a receipt printer", "Optional · USB, network or Bluetooth"],
    team: ["Invite your team", "Optional · each person gets their own sign-in"],
    details: ["Add your shop's contact details", "Phone and address, so customers can reach you"],
  } as Record<SetupStep, [string, string]>,
} as const;

export interface SetupShop {
  phone?: unknown;
  address?: unknown;
  created_at?: unknown;
}

const filled = (v: unknown) => typeof v === "string" && v.trim() !== "";

/** The steps whose state is known, in order; a step whose count is unknown is left out. */
export function stepsOf(counts: SetupCounts, shop: SetupShop): Array<{ step: SetupStep; done: boolean }> {
  const state: Record<SetupStep, boolean | null> = {
    products: counts.products === null ? null : counts.products > 0,
    // A new shop starts with "Cash": another method is what counts.
    payments: counts.paymentMethods === null ? null : counts.paymentMethods > 1,
    printer: counts.printer,
    team: counts.members === null ? null : counts.members > 1,
    details: filled(shop.phone) || filled(shop.address),
  };
  return SETUP_STEP_ORDER.filter((s) => state[s] !== null).map((step) => ({ step, done: state[step]! }));
}

/** A shop counts as new for its first 30 days; one without a valid creation time counts as new. */
export function isNewShop(createdAt: unknown, now: number): boolean {
  const t = typeof createdAt === "string" ? Date.parse(createdAt) : NaN;
  if (!Number.isFinite(t)) return true;
  return now - t < SETUP_CHECKLIST_MAX_AGE_DAYS * DAY_MS;
}

export interface ShowArgs {
  isOwner: boolean;
  /** The checklist's state belongs to the shop on screen. */
  sameShop: boolean;
  counts: SetupCounts | null;
  hiddenLoaded: boolean;
  hidden: boolean;
  shop: SetupShop;
  now: number;
}

export function showsChecklist(a: ShowArgs): boolean {
  if (!a.isOwner || !a.sameShop || !a.counts || !a.hiddenLoaded || a.hidden) return false;
  if (!isNewShop(a.shop.created_at, a.now)) return false;
  return stepsOf(a.counts, a.shop).some((s) => !s.done && !OPTIONAL.has(s.step));
}

/** Exactly one sale in the window means this was the first. */
export const isFirstSale = (salesFound: number): boolean => salesFound === 1;
