// What the backend double printed: the e-mailed codes a person running it reads off its output.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./children.mjs";

/** The codes of `kind` ("sign-in" or "re-authentication") printed for `email` so far, oldest first. */
export function printedCodes(harness, email, kind = "sign-in") {
  const text = readFileSync(join(harness.tmp, "devserver.log"), "utf8");
  const line = new RegExp(`${kind} code for ${email.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}: (\\d{6})`, "g");
  return [...text.matchAll(line)].map((m) => m[1]);
}

/** Waits for the code printed after the first `seen` ones. */
export function nextPrintedCode(harness, email, seen, kind = "sign-in") {
  return waitFor(`a ${kind} code for ${email} on the double's output`, async () => printedCodes(harness, email, kind)[seen], 10000);
}
