// A code looked up by its form among 50,000 stored codes in the spellings older versions, imports and
// other tills left: through the index on barcode_form(barcode), beside the same look-up made to read
// every code (what a look-up the index cannot serve costs), and beside the bare equality on the raw
// code's own index (the floor). And the start of an older data folder: its index on the former
// expression dropped and the form's built, beside building the former one on the same rows.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bootedDouble } from "../test/support/boot";
import { BarcodeForm } from "../src/products/barcodeForm";
import { BARCODE_FORM_INDEX } from "../src/db/schema/tables";
import { fmt, quantile } from "./stats";

const CODES = Number(process.env.BARCODE_CODES ?? 50_000);
const RUNS = Number(process.env.BARCODE_RUNS ?? 200);
const SHOP = "shop1";
// The index the version before kept, on the expression it compared codes by.
const FORMER_INDEX = `CREATE INDEX idx_item_barcodes_code_form ON item_barcodes (shop_id, (CASE WHEN barcode GLOB '*[^0-9./ ' || char(9) || '-]*'
  THEN replace(replace(barcode, ' ', ''), char(9), '') ELSE replace(replace(replace(replace(replace(barcode, ' ', ''), char(9), ''), '-', ''), '.', ''), '/', '') END))
  WHERE deleted_at IS NULL`;
const SPELLINGS = [(c: string) => c, (c: string) => `#${c}`, (c: string) => `${c}\r`, (c: string) => c.replace(/(\d{4})/g, "$1-"), (c: string) => `*${c}*`];

const timed = (fn: () => unknown): number => {
  const t = performance.now();
  fn();
  return performance.now() - t;
};

it("a code found by its form among 50,000", async () => {
  const dir = mkdtempSync(join(tmpdir(), "brenvik-barcode-form-"));
  const d = await bootedDouble(join(dir, "shop.db"));
  try {
    const db = d.db;
    const code = (n: number) => `2${String(n).padStart(12, "0")}`;
    db.transaction(() => {
      const bc = db.prepare("INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (?, ?, ?, ?, 1)");
      for (let n = 1; n <= CODES; n++) bc.run(`b-${n}`, SHOP, `item-${n}`, SPELLINGS[n % SPELLINGS.length]!(code(n)));
    })();

    const where = `shop_id = ? AND ${BarcodeForm.matches("barcode", "?")} AND deleted_at IS NULL`;
    const indexed = db.prepare(`SELECT item_id FROM item_barcodes INDEXED BY idx_item_barcodes_code_form WHERE ${where}`).pluck();
    const scanned = db.prepare(`SELECT item_id FROM item_barcodes NOT INDEXED WHERE ${where}`).pluck();
    const bare = db.prepare("SELECT item_id FROM item_barcodes WHERE shop_id = ? AND barcode = ? AND deleted_at IS NULL").pluck();
    const byForm: number[] = [];
    const byScan: number[] = [];
    const byRaw: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      const n = 1 + ((i * 7919) % CODES);
      const asked = code(n);
      let got: unknown;
      byForm.push(timed(() => (got = indexed.get(SHOP, asked))));
      if (got !== `item-${n}`) throw new Error(`${asked} found ${String(got)}`);
      if (i < 20) byScan.push(timed(() => scanned.get(SHOP, asked)));
      byRaw.push(timed(() => bare.get(SHOP, SPELLINGS[n % SPELLINGS.length]!(asked))));
    }

    // An older data folder's start: the index on the former expression goes, the form's is built.
    db.exec("DROP INDEX idx_item_barcodes_code_form");
    const former = timed(() => db.exec(FORMER_INDEX));
    const replaced = timed(() => db.exec(`DROP INDEX idx_item_barcodes_code_form; ${BARCODE_FORM_INDEX}`));

    const m = quantile(byForm, 0.5);
    console.log(
      `${CODES} codes, ${RUNS} look-ups: by the form's index ${fmt(byForm)}; reading every code ${fmt(byScan)}` +
        ` (${(quantile(byScan, 0.5) / m).toFixed(0)}x); bare raw-code index ${fmt(byRaw)} (form/bare ${(m / quantile(byRaw, 0.5)).toFixed(1)}x)`,
    );
    console.log(`older data folder's start: former index dropped and the form's built ${replaced.toFixed(0)} ms, the former built alone ${former.toFixed(0)} ms (${(replaced / former).toFixed(1)}x)`);
  } finally {
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
}, 600_000);
