// The import screen's state: the two files as rows, the checks' result, and the ids of an import whose
// answer was not confirmed. Page thread only; `ImportActions` is its one writer. Any change of files
// drops the kept ids: a deliberate new import gets new ids.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { columnsOf, type FileKind, type ImportColumn } from "./importColumns";
import { NO_EXISTING, type ExistingValues, type ImportRow } from "./importChecks";
import { ImportCsvParser, UNREADABLE_TEXT, type FileEncoding, type FileReading } from "./importCsv";
import { IMPORTED_TEXT, ImportHandlers, type ImportAnswer } from "./importHandlers";
import { ImportLookups } from "./importLookups";
import { ImportIds } from "./importPayload";
import { runPipeline, toRows, type PipelineResult } from "./importPipeline";
import { ImportValues } from "./importValues";

export interface LoadedFile {
  name: string;
  rows: ImportRow[];
  unknown: string[];
  missing: ImportColumn[];
  /** How the file's bytes were read; a file given as text is UTF-8. */
  encoding: FileEncoding;
  /** The reading used and the other one, when the file's bytes read whole both ways; the person may switch. */
  readings: { used: FileReading; other: FileReading } | null;
}

export interface ImportState {
  shopId: string | null;
  products: LoadedFile | null;
  variants: LoadedFile | null;
  errors: Record<FileKind, string | null>;
  reading: FileKind | null;
  existing: ExistingValues;
  result: PipelineResult | null;
  variantsOpen: boolean;
  importing: boolean;
  ids: ImportIds | null;
}

const INITIAL: ImportState = {
  shopId: null, products: null, variants: null, errors: { products: null, variants: null }, reading: null, existing: NO_EXISTING,
  result: null, variantsOpen: false, importing: false, ids: null,
};

export const useImportStore = create<ImportState>(() => ({ ...INITIAL }));
registerStoreReset(() => useImportStore.setState({ ...INITIAL }));

export const SPREADSHEET_TEXT = "Save it as CSV first: in Excel, File, Save As, CSV.";
const SPREADSHEET = /\.(xlsx|xlsm|xls|ods|numbers)$/i;

// Counts the files loaded, so that each file's rows have keys of their own: the table's boxes and the
// edits typed in them belong to one file's rows, never to the next file's row at the same place.
let loads = 0;

const ready = (f: LoadedFile | null) => (f && f.missing.length === 0 ? f.rows : null);

function rerun(): void {
  const s = useImportStore.getState();
  const products = ready(s.products);
  const variants = ready(s.variants);
  if (!products && !variants) return useImportStore.setState({ result: null });
  const hadMissing = (s.result?.summary.missingVariants.length ?? 0) > 0;
  const result = runPipeline(products ?? [], variants, s.existing, ImportActions.today());
  // The variants section opens by itself when products first wait for their variants.
  const variantsOpen = s.variantsOpen || (!hadMissing && result.summary.missingVariants.length > 0);
  useImportStore.setState({ result, variantsOpen });
}

async function refreshExisting(): Promise<void> {
  const s = useImportStore.getState();
  if (!s.shopId) return;
  const existing = await ImportLookups.forTable(s.shopId, s.products?.rows ?? [], s.variants?.rows ?? [], s.ids?.all());
  useImportStore.setState({ existing });
  rerun();
}

export const ImportActions = {
  today(now = new Date()): string {
    const two = (n: number) => String(n).padStart(2, "0");
    return `${now.getFullYear()}/${two(now.getMonth() + 1)}/${two(now.getDate())}`;
  },

  forShop(shopId: string): void {
    if (useImportStore.getState().shopId !== shopId) useImportStore.setState({ ...INITIAL, shopId });
  },

  /** Loads a file's text; `other` is the other reading of its bytes that takes them whole, if any. */
  async loadText(kind: FileKind, name: string, text: string, encoding: FileEncoding = "utf-8", other: FileReading | null = null): Promise<void> {
    const parsed = ImportCsvParser.parse(kind, text);
    const errors = { ...useImportStore.getState().errors, [kind]: parsed.ok ? null : parsed.error };
    const rows = parsed.ok ? toRows(kind === "products" ? "p" : "v", parsed.file.rows, ++loads) : [];
    const readings = other ? { used: { text, encoding }, other } : null;
    const file: LoadedFile | null = parsed.ok ? { name, rows, unknown: parsed.file.unknown, missing: parsed.file.missing, encoding, readings } : null;
    useImportStore.setState({ [kind]: file, errors, ids: null, reading: null } as Partial<ImportState>);
    rerun();
    await refreshExisting();
  },

  async loadFile(kind: FileKind, f: File): Promise<void> {
    if (SPREADSHEET.test(f.name)) {
      useImportStore.setState((s) => ({ errors: { ...s.errors, [kind]: SPREADSHEET_TEXT } }));
      return;
    }
    useImportStore.setState({ reading: kind });
    let read: ReturnType<typeof ImportCsvParser.decode>;
    try {
      read = ImportCsvParser.decode(new Uint8Array(await f.arrayBuffer()));
    } catch {
      read = null;
    }
    if (read === null) {
      useImportStore.setState((s) => ({ [kind]: null, reading: null, ids: null, errors: { ...s.errors, [kind]: UNREADABLE_TEXT } }) as Partial<ImportState>);
      rerun();
      return;
    }
    await ImportActions.loadText(kind, f.name, read.text, read.encoding, read.other);
  },

  /** Reads the loaded file again the other way its bytes read whole; what was typed in its rows goes with the old reading. */
  async switchReading(kind: FileKind): Promise<void> {
    const f = useImportStore.getState()[kind];
    if (!f?.readings) return;
    await ImportActions.loadText(kind, f.name, f.readings.other.text, f.readings.other.encoding, f.readings.used);
  },

  clear(kind: FileKind): void {
    useImportStore.setState((s) => ({ [kind]: null, errors: { ...s.errors, [kind]: null }, ids: null }) as Partial<ImportState>);
    rerun();
  },

  /** A cell typed in the table, cleaned as its column is; the checks run again at once. */
  editCell(rowKey: string, column: string, value: string): void {
    const s = useImportStore.getState();
    const kind: FileKind = rowKey.startsWith("p") ? "products" : "variants";
    const file = s[kind];
    if (!file) return;
    const type = columnsOf(kind).find((c) => c.key === column)?.type ?? "text";
    const rows = file.rows.map((r) => (r.key === rowKey ? { ...r, cells: { ...r.cells, [column]: ImportValues.clean(type, value) } } : r));
    useImportStore.setState({ [kind]: { ...file, rows } } as Partial<ImportState>);
    rerun();
  },

  /** Asks the shop again which names and barcodes it holds, and checks the rows again. */
  recheck: (): Promise<void> => refreshExisting(),

  openVariants(open: boolean): void {
    useImportStore.setState({ variantsOpen: open });
  },

  /** Sends the import; answers the text to show and whether it went through. */
  async importNow(locationId: string, costRatio: number): Promise<{ ok: boolean; text: string; answer?: ImportAnswer }> {
    rerun();
    const s = useImportStore.getState();
    if (!s.shopId || !s.result || s.importing) return { ok: false, text: ImportHandlers.message(null) };
    const ids = s.ids ?? new ImportIds(() => crypto.randomUUID());
    useImportStore.setState({ importing: true, ids });
    try {
      const answer = await ImportHandlers.importInventory({
        shopId: s.shopId, locationId, costRatio, products: ready(s.products) ?? [], variants: ready(s.variants) ?? [], result: s.result, ids,
      });
      useImportStore.setState({ ...INITIAL, shopId: s.shopId });
      return { ok: true, text: IMPORTED_TEXT, answer };
    } catch (e) {
      useImportStore.setState({ importing: false });
      await refreshExisting();
      return { ok: false, text: ImportHandlers.message(e) };
    }
  },
};
