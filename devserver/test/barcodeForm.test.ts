// The double keeps codes in the form the till keeps them in: the web application's rule, copied here
// byte for byte, which the till's database applies as barcode_form(); one golden table holds all three.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { normalBarcode, sameBarcode } from "../src/barcodeForm.js";

// build-test/test/ → the repository.
const root = fileURLToPath(new URL("../../../", import.meta.url));
const golden: Array<{ why: string; raw: string; form: string }> = JSON.parse(readFileSync(`${root}packages/db/tests/barcode_forms.json`, "utf8")).cases;

describe("the barcode form in the double", () => {
  test("is the golden table's form for every case", () => {
    assert.deepEqual(golden.map((c) => [c.why, normalBarcode(c.raw)]), golden.map((c) => [c.why, c.form]));
    assert.equal(sameBarcode("#990-123-456\r", "990123456"), true);
    assert.equal(sameBarcode("---", "---"), false, "a code with nothing to scan is no code");
  });

  test("comes from the web application's own rule, copied unchanged", () => {
    // scripts/barcode-form/generate.mjs writes the copy; a rule changed on one side only fails here.
    assert.equal(readFileSync(`${root}devserver/src/barcodeFormRule.ts`, "utf8"), readFileSync(`${root}web/src/products/barcodeFormRule.ts`, "utf8"));
  });
});
