// The `imports` section: products and their variants loaded from CSV files, checked row by row in an
// editable table, and imported in one request once nothing blocks.
import { useEffect, useRef, useState, type DragEvent } from "react";
import { useStartupStore } from "../app/startupStore";
import { useShopStore } from "../identity/shopStore";
import { PricingSettingsActions, usePricingSettingsStore } from "../pricing/pricingSettingsStore";
import { downloadFile } from "../staff/downloadFile";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { GoLiveOffer } from "../goLive/GoLiveSheet";
import { PRODUCT_COLUMNS, VARIANT_COLUMNS, templateCsv, type FileKind } from "./importColumns";
import type { Finding } from "./importChecks";
import { encodingText, switchText } from "./importEncoding";
import type { MergedRow, PipelineResult } from "./importPipeline";
import { ImportActions, useImportStore, type LoadedFile } from "./importStore";
import "./import.css";
import { counted } from "../ui/counted";

const PAGE = 100;
const LOCKED_FOR_VARIANTS = new Set(["sp", "cp", "qty", "expiry_date", "barcode"]);
const VARIANT_KEYS = new Set(VARIANT_COLUMNS.map((c) => c.key));
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** Whether the file names products the shop already has: then it can update them instead. */
const namesShopProducts = (result: PipelineResult) => result.merged.some((m) => m.row.findings.some((f) => f.inShop));

function DropZone({ kind, title, reading }: { kind: FileKind; title: string; reading: boolean }) {
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  const take = (f: File | undefined) => f && void ImportActions.loadFile(kind, f);
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setOver(false);
    take(e.dataTransfer.files[0]);
  };
  return (
    <div
      className={`import-drop${over ? " import-drop-over" : ""}`}
      role="button"
      tabIndex={0}
      data-kind={kind}
      onClick={() => input.current?.click()}
      onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && input.current?.click()}
      onDragOver={(e) => {
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={onDrop}
    >
      <strong>{reading ? "Reading your file…" : title}</strong>
      <span>A CSV file from Excel or Google Sheets · up to 5,000 rows</span>
      <input
        ref={input}
        type="file"
        accept=".csv,text/csv,text/plain,.tsv,.txt"
        hidden
        aria-label={`${kind === "products" ? "Products" : "Variants"} CSV file`}
        onChange={(e) => {
          take(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
    </div>
  );
}

function FileState({ kind, file, error }: { kind: FileKind; file: LoadedFile | null; error: string | null }) {
  return (
    <div className="import-file-state">
      {error ? <p className="import-error" role="alert">{error}</p> : null}
      {file ? (
        <p className="import-file-name">
          {file.name} · {plural(file.rows.length, "row")}{" "}
          <Button variant="quiet" onClick={() => ImportActions.clear(kind)}>
            Remove
          </Button>
        </p>
      ) : null}
      {file && file.missing.length > 0 ? (
        <div className="import-error">
          <p>Missing required columns: {file.missing.map((c) => c.label).join(", ")}</p>
          {file.missing.map((c) => (
            <p key={c.key}>We couldn't find a column for {c.label}. Rename that header in your file, or start from the template.</p>
          ))}
        </div>
      ) : null}
      {file ? (
        <p className="import-muted">
          {encodingText(file.encoding)}
          {file.readings ? (
            <>
              {" "}
              <Button variant="quiet" onClick={() => void ImportActions.switchReading(kind)}>
                {switchText(file.readings.other.encoding)}
              </Button>
            </>
          ) : null}
        </p>
      ) : null}
      {file && file.unknown.length > 0 ? <p className="import-muted">Unknown columns ignored: {file.unknown.join(", ")}</p> : null}
    </div>
  );
}

function Orphans({ result }: { result: PipelineResult }) {
  const n = result.orphans.length;
  if (n === 0) return null;
  const ids = result.orphanGroups.length;
  return (
    <div className="import-orphans" role="note">
      <p>
        <strong>
          {n} orphan variant{n === 1 ? "" : "s"} will be skipped
        </strong>
      </p>
      <p>
        These variant rows reference {ids} product ID{ids === 1 ? "" : "s"} that {ids === 1 ? "does" : "do"} not exist in your products CSV. No matching parent
        product was found — these variants cannot be imported.
      </p>
      <ul>
        {result.orphanGroups.map((g) => (
          <li key={g.productId}>
            {g.productId || "(blank)"}: {plural(g.rows, "row")}
          </li>
        ))}
      </ul>
      <p>Fix: add the parent product rows to your products CSV, or remove these variant rows.</p>
    </div>
  );
}

function Summary({ result, costPercent }: { result: PipelineResult; costPercent: number }) {
  const s = result.summary;
  const missing = s.missingVariants.length;
  return (
    <div className="import-summary" data-testid="import-summary">
      <span>
        {s.products} product{s.products === 1 ? "" : "s"} · {s.variants} variant{s.variants === 1 ? "" : "s"}
      </span>
      {missing > 0 ? <span className="import-error">{missing === 1 ? "1 product needs its variants" : `${missing} products need their variants`}</span> : null}
      {s.errors === 0 && s.warnings === 0 ? <span>No issues</span> : null}
      {s.errors > 0 ? <span className="import-error">{plural(s.errors, "error")}</span> : null}
      {s.warnings > 0 ? <span className="import-warning">{plural(s.warnings, "warning")}</span> : null}
      <span className="import-muted">Blank cost: {costPercent}% of the price</span>
    </div>
  );
}

function Cell({ row, column, locked }: { row: MergedRow; column: string; locked: boolean }) {
  const findings = row.row.findings.filter((f) => f.column === column);
  const level = findings.some((f) => f.level === "error") ? "error" : findings.length ? "warning" : "";
  // What was typed stays in the box; the store holds it cleaned for the checks.
  const [text, setText] = useState(row.row.cells[column] ?? "");
  return (
    <td className={level ? `import-cell-${level}` : undefined}>
      <input
        className={`import-input-${column}`}
        aria-label={`${column} of ${row.kind} row ${row.row.n}`}
        value={text}
        disabled={locked}
        onChange={(e) => {
          setText(e.target.value);
          ImportActions.editCell(row.row.key, column, e.target.value);
        }}
      />
      {findings.map((f: Finding, i) => (
        <small key={i} className={`import-finding import-${f.level}`}>
          {f.message}
        </small>
      ))}
    </td>
  );
}

function Table({ result }: { result: PipelineResult }) {
  const [page, setPage] = useState(0);
  const pages = Math.max(1, Math.ceil(result.merged.length / PAGE));
  const at = Math.min(page, pages - 1);
  const rows = result.merged.slice(at * PAGE, at * PAGE + PAGE);
  return (
    <div className="import-table-wrap">
      <table className="import-table">
        <thead>
          <tr>
            <th>Row</th>
            {PRODUCT_COLUMNS.map((c) => (
              <th key={c.key} title={c.rule}>
                {c.label}
                {c.required ? " *" : ""}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((m) => (
            <tr key={m.row.key} className={m.kind === "variant" ? "import-variant-row" : undefined}>
              <td>{m.kind === "variant" ? `↳ ${m.row.n}` : m.row.n}</td>
              {PRODUCT_COLUMNS.map((c) =>
                m.kind === "variant" && !VARIANT_KEYS.has(c.key) ? (
                  <td key={c.key} />
                ) : (
                  <Cell key={c.key} row={m} column={c.key} locked={m.locked && LOCKED_FOR_VARIANTS.has(c.key)} />
                ),
              )}
            </tr>
          ))}
        </tbody>
      </table>
      {pages > 1 ? (
        <div className="import-pages">
          <Button variant="secondary" disabled={at === 0} onClick={() => setPage(at - 1)}>
            Previous
          </Button>
          <span>
            Page {at + 1} of {pages}
          </span>
          <Button variant="secondary" disabled={at >= pages - 1} onClick={() => setPage(at + 1)}>
            Next
          </Button>
        </div>
      ) : null}
    </div>
  );
}

function ConfirmImport({ onStart, onCancel }: { onStart(): void; onCancel(): void }) {
  return (
    <Dialog
      title="Ready to import?"
      onDismiss={onCancel}
      actions={
        <>
          <Button variant="secondary" onClick={onCancel}>
            Cancel
          </Button>
          <Button onClick={onStart}>Yes, start import</Button>
        </>
      }
    >
      <p>Before you start, make sure of the following.</p>
      <dl className="import-confirm">
        <dt>This may take a while</dt>
        <dd>Depending on the size of your import, this can take several minutes. Don't navigate away.</dd>
        <dt>Stay connected</dt>
        <dd>A stable internet connection is required throughout. If it drops, some items may not be saved.</dd>
        <dt>Pause other activity</dt>
        <dd>Ask other team members not to create or edit products until the import finishes to avoid conflicts.</dd>
      </dl>
    </Dialog>
  );
}

export function ImportScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const locationId = useStartupStore((s) => s.selectedLocationId);
  const pricing = usePricingSettingsStore();
  const s = useImportStore();
  const [confirming, setConfirming] = useState(false);

  useEffect(() => {
    if (!shopId) return;
    ImportActions.forShop(shopId);
    if (!pricing.loaded || pricing.shopId !== shopId) PricingSettingsActions.load(shopId);
  }, [shopId, pricing.loaded, pricing.shopId]);

  if (!shopId) return null;
  const result = s.result;
  const costPercent = pricing.settings.costGuessPercent;
  const blockedBy = !s.products || !result || result.summary.products === 0 ? "Upload a products CSV to import" : result.summary.blocking || result.summary.missingVariants.length > 0 ? "Fix errors to continue" : null;
  const n = result?.summary.products ?? 0;
  const m = result?.summary.variants ?? 0;
  const start = async () => {
    setConfirming(false);
    if (!locationId) return showToast("Choose a location first", "error");
    const r = await ImportActions.importNow(locationId, costPercent / 100);
    showToast(r.text, r.ok ? "info" : "error");
  };

  return (
    <main className="screen import-screen" data-page="Import">
      <header className="import-head">
        <h1>Import</h1>
        <p className="import-muted">Import products and their variants in bulk via CSV.</p>
        <nav className="import-kinds" aria-label="What to import">
          <span className="import-kind import-kind-on">Products</span>
          <span className="import-kind">
            Customers <em>Coming soon</em>
          </span>
          <span className="import-kind">
            Suppliers <em>Coming soon</em>
          </span>
        </nav>
      </header>

      <section className="import-files">
        <div className="import-main-file">
          <DropZone kind="products" title="Drop your product list here, or click to choose it" reading={s.reading === "products"} />
          <FileState kind="products" file={s.products} error={s.errors.products} />
        </div>
        <aside className="import-guide">
          <h2>Download a template</h2>
          <div className="import-templates">
            <Button variant="secondary" onClick={() => void downloadFile("products-template.csv", templateCsv("products"), "text/csv")}>
              Download simple products template
            </Button>
            <Button variant="secondary" onClick={() => void downloadFile("variants-template.csv", templateCsv("variants"), "text/csv")}>
              Download variants template
            </Button>
          </div>
          <p>Only Name and Selling Price are required. Headers can be in any case.</p>
          <p className="import-muted">Your own column names work too: Item, Price, Stock and the like.</p>
          <details>
            <summary>Columns</summary>
            <dl className="import-columns">
              {PRODUCT_COLUMNS.map((c) => (
                <div key={c.key}>
                  <dt>
                    {c.label}
                    {c.required ? " *" : ""}
                  </dt>
                  <dd>{c.rule}</dd>
                </div>
              ))}
            </dl>
          </details>
        </aside>
      </section>

      <details className="import-variants" open={s.variantsOpen} onToggle={(e) => ImportActions.openVariants((e.target as HTMLDetailsElement).open)}>
        <summary>Variants (optional)</summary>
        <DropZone kind="variants" title="Drop your variant rows here, or click to choose them" reading={s.reading === "variants"} />
        <FileState kind="variants" file={s.variants} error={s.errors.variants} />
      </details>

      <div className="import-foot">
        {blockedBy ? <span className="import-muted">{blockedBy}</span> : null}
        <Button busy={s.importing} disabled={blockedBy !== null} onClick={() => setConfirming(true)}>
          {s.importing ? "Importing..." : `Import ${counted(n, "product", "products")}${m > 0 ? ` + ${counted(m, "variant", "variants")}` : ""}`}
        </Button>
      </div>
      {result ? (
        <>
          <Summary result={result} costPercent={costPercent} />
          {s.products && s.products.missing.length === 0 && namesShopProducts(result) ? (
            <GoLiveOffer
              shopId={shopId}
              locationId={locationId}
              products={s.products.rows}
              variants={s.variants && s.variants.missing.length === 0 ? s.variants.rows : []}
              costRatio={costPercent / 100}
              onDone={() => {
                ImportActions.clear("products");
                ImportActions.clear("variants");
              }}
            />
          ) : null}
          <Orphans result={result} />
          <Table result={result} />
        </>
      ) : null}

      {confirming ? <ConfirmImport onStart={() => void start()} onCancel={() => setConfirming(false)} /> : null}
    </main>
  );
}
