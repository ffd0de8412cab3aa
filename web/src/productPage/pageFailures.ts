// What the product page shows for a failed save, load or conversion, by the failure's code. Pure.
import { PlainError } from "../api/errors";
import { UNIQUE_BARCODE_INDEX } from "../products/formTypes";

const FIXED: Record<string, string> = {
  MISSING_SHOP: "Some arguments are missing, please refresh the page and try again.",
  MISSING_ARGUMENT: "Some arguments are missing, please refresh the page and try again.",
  MISSING_SESSION: "You are not logged in, please refresh the page and try again.",
  SESSION_EXPIRED: "Session expired. Please sign in again.",
  INVALID_EXP_BATCH: "Check the expiry date and quantity, then try again.",
  CREATE_PRODUCT_ERROR: "Couldn't save the product. Try again.",
  INVALID_INVENTORY_INSERT_CTX: "Couldn't save the product. Try again.",
};

export const NO_CHANGES = "No changes to submit.";
const BARCODE_TAKEN = "Another item in your shop already has this barcode (including inactive items). Please use a different barcode.";

export interface PageFailure {
  text: string;
  tone: "error" | "info";
}

function codeOf(e: unknown): string {
  const c = typeof e === "object" && e !== null ? (e as { code?: unknown }).code : undefined;
  return typeof c === "string" ? c : "";
}

// The server names its barcode index in the refusal; a wrapping failure keeps it among its causes.
function saysBarcodeTaken(e: unknown): boolean {
  let at: unknown = e;
  for (let depth = 0; depth < 6 && typeof at === "object" && at !== null; depth++) {
    const m = (at as { message?: unknown }).message;
    if (typeof m === "string" && m.includes(UNIQUE_BARCODE_INDEX)) return true;
    at = (at as { cause?: unknown }).cause;
  }
  return false;
}

export function pageFailure(e: unknown): PageFailure {
  const code = codeOf(e);
  if (code === "NO_CHANGES_TO_SUBMIT") return { text: NO_CHANGES, tone: "info" };
  if (code === "DB_ERROR") {
    return { text: saysBarcodeTaken(e) ? BARCODE_TAKEN : PlainError.say(e), tone: "error" };
  }
  const fixed = FIXED[code];
  return { text: fixed ?? PlainError.say(e), tone: "error" };
}
