// In-store EAN-13 codes for products that arrive without a barcode: "20" (the range kept for a
// shop's own use) followed by ten random digits and the check digit.

const IN_STORE_PREFIX = "20";
const MAX_TRIES = 5;

/** The check digit of the first 12 digits: weights 1 and 3 alternating from the first digit. */
function checkDigit(first12: string): number {
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(first12[i]) * (i % 2 === 0 ? 1 : 3);
  return (10 - (sum % 10)) % 10;
}

/** Thirteen digits whose last one is the check digit of the others. */
function isValid(code: string): boolean {
  return /^\d{13}$/.test(code) && checkDigit(code.slice(0, 12)) === Number(code[12]);
}

function randomDigits(n: number): string {
  const bytes = new Uint8Array(n * 2);
  let out = "";
  while (out.length < n) {
    crypto.getRandomValues(bytes);
    // Values 250..255 would favour the digits 0..5: they are drawn again.
    for (const b of bytes) if (b < 250 && out.length < n) out += String(b % 10);
  }
  return out;
}

function make(digits10 = randomDigits(10)): string {
  const first12 = IN_STORE_PREFIX + digits10;
  return first12 + String(checkDigit(first12));
}

/**
 * A code that is neither on the product form nor used in the shop, after at most five draws.
 * `inUse` answers for the shop's barcodes.
 */
async function pickFree(onForm: readonly string[], inUse: (code: string) => Promise<boolean>, draw: () => string = () => make()): Promise<string> {
  const taken = new Set(onForm.map((c) => c.trim()));
  for (let i = 0; i < MAX_TRIES; i++) {
    const code = draw();
    if (!taken.has(code) && !(await inUse(code))) return code;
  }
  throw new Error("No free barcode found");
}

export const InStoreBarcode = { checkDigit, isValid, make, pickFree };
