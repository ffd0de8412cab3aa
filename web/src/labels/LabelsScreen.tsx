// The `labels` section: labels to print for products found by search or scan, the design they print
// with, its preview, a test label and the run. The queue and the design being edited live on this
// screen only; designs are the shop's (server, with this till's copy); the sticker offset is this
// till's printer preference.
import { useEffect, useMemo, useState } from "react";
import { useSearchParams } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { PrintFailure } from "../printing/printFailure";
import { PrinterPrefs } from "../printing/printerPrefs";
import { ProductSelectorRepo } from "../selling/cartProductsRemote";
import { createScanListener, listenForScanKeys, scanKeyFeed } from "../selling/cartScan";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { LABEL_PRESETS, copyDesign, designToSave, type LabelContext, type LabelDesign } from "./labelDesign";
import { LabelDesignTab } from "./LabelDesignTab";
import { addToQueue, scannedEntry, totalCopies, type QueueEntry } from "./labelItems";
import { LabelItemsTab } from "./LabelItemsTab";
import { labelPreview } from "./labelPreview";
import { LabelPrinting } from "./labelPrinting";
import { LabelPreview } from "./LabelPreview";
import { LabelTemplatePrefs } from "./labelTemplatePrefs";
import "./labels.css";

export const SAVE_FAILED = "Couldn't save the design. Check the internet and try again.";
export const DELETE_FAILED = "Couldn't delete the design. Check the internet and try again.";
const LOAD_FAILED = "Couldn't load products";

function useLabelContext(): LabelContext {
  const shop = useShopStore((s) => s.shop);
  const currency = useShopStore((s) => s.currency);
  const name = typeof shop?.name === "string" ? shop.name : "";
  return { shopName: name, currencySymbol: Helpers.currencySymbol(currency?.trim() || "NGN") };
}

const offsetText = () => {
  const v = PrinterPrefs.get()?.labelOffsetMm;
  return typeof v === "number" ? String(v) : "";
};

export const printedText = (n: number) => (n === 1 ? "1 label printed" : `${n} labels printed`);

export function LabelsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const ctx = useLabelContext();
  const [params] = useSearchParams();
  const find = params.get("find");
  const [tab, setTab] = useState<"items" | "design">("items");
  const [search, setSearch] = useState(find ?? "");
  const [queue, setQueue] = useState<QueueEntry[]>([]);
  const [template, setTemplate] = useState<LabelDesign>(() => copyDesign(LABEL_PRESETS[0]!));
  const [saved, setSaved] = useState<LabelDesign[]>([]);
  const [printing, setPrinting] = useState(false);
  const [testing, setTesting] = useState(false);
  const [busy, setBusy] = useState(false);
  // The preview lays the label out for this printer's roll; the sticker offset moves feeds only.
  const [printer] = useState(() => PrinterPrefs.get());
  const hasPrinter = printer !== null;
  const [offsetMm, setOffsetMm] = useState(offsetText);

  useEffect(() => {
    if (find) {
      setSearch(find);
      setTab("items");
    }
  }, [find]);

  // A scanned code queues its product's label, whatever button or row has the focus (a scanner's Enter
  // never presses it); a code scanned into a field is typed there, the search's as a search.
  useEffect(() => {
    if (!shopId) return;
    const scans = createScanListener({
      onScan: (code) =>
        void ProductSelectorRepo.getProductByBarcode(shopId, code, null, "PURCHASES").then(
          (hit) => {
            const r = scannedEntry(hit);
            if ("say" in r) return showToast(r.say, "error");
            setTab("items");
            if ("search" in r) setSearch(r.search);
            else setQueue((q) => addToQueue(q, r.add));
          },
          (e) => (log.warn("labels: a scanned code was not looked up", e), showToast(LOAD_FAILED, "error")),
        ),
      onScanQty: () => {},
      onClearQty: () => {},
    });
    const unlisten = listenForScanKeys(scanKeyFeed(scans, { fieldsTakeScans: false }));
    return () => {
      unlisten();
      scans.stop();
    };
  }, [shopId]);

  useEffect(() => {
    if (!shopId) return;
    let live = true;
    void LabelTemplatePrefs.list(shopId).then((list) => {
      if (!live) return;
      setSaved(list);
      setTemplate(copyDesign(list[0] ?? LABEL_PRESETS[0]!));
    });
    return () => void (live = false);
  }, [shopId]);

  const preview = useMemo(
    () => labelPreview(template, queue[0]?.item ?? null, ctx, printer),
    [template, queue, ctx.shopName, ctx.currencySymbol, printer],
  );
  const copies = totalCopies(queue);

  const setOffset = (text: string) => {
    setOffsetMm(text);
    try {
      PrinterPrefs.setLabelOffset(text === "" ? null : Number(text));
    } catch (e) {
      log.warn("labels: the sticker offset was not stored", e);
    }
  };

  const save = async () => {
    if (!shopId) return;
    const design = designToSave(template);
    setBusy(true);
    try {
      const list = await LabelTemplatePrefs.save(shopId, design);
      setSaved(list);
      setTemplate(copyDesign(design));
      showToast("Design saved for every till");
    } catch (e) {
      log.warn("labels: saving a design failed", e);
      showToast(SAVE_FAILED, "error");
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (!shopId) return;
    setBusy(true);
    try {
      setSaved(await LabelTemplatePrefs.remove(shopId, template.id));
      setTemplate(copyDesign(LABEL_PRESETS[0]!));
    } catch (e) {
      log.warn("labels: deleting a design failed", e);
      showToast(DELETE_FAILED, "error");
    } finally {
      setBusy(false);
    }
  };

  const run = async (what: "test" | "print") => {
    const set = what === "test" ? setTesting : setPrinting;
    set(true);
    try {
      if (what === "test") await LabelPrinting.testPrint(template, ctx);
      else {
        await LabelPrinting.print({ template, ctx, items: queue.map((q) => ({ item: q.item, copies: q.copies })) });
        showToast(printedText(copies));
      }
    } catch (e) {
      const failure = PrintFailure.from(e);
      log.warn("labels: printing failed", failure);
      showToast(failure.message, "error");
    } finally {
      set(false);
    }
  };

  if (!shopId) return null;
  return (
    <main className="screen labels-screen" data-page="Labels">
      <header className="labels-head">
        <div>
          <h1>Labels</h1>
          <p className="labels-muted">Price tags and stickers on your receipt printer</p>
        </div>
        <div className="labels-actions">
          <Button variant="secondary" disabled={testing} busy={testing} onClick={() => void run("test")}>
            Test label
          </Button>
          <Button disabled={queue.length === 0 || printing} busy={printing} onClick={() => void run("print")}>
            {copies === 1 ? "Print 1 label" : `Print ${copies} labels`}
          </Button>
        </div>
      </header>
      <div className="labels-body">
        <div className="labels-main">
          <div className="labels-tabs" role="tablist">
            <button type="button" role="tab" aria-selected={tab === "items"} onClick={() => setTab("items")}>
              {queue.length ? `Items · ${queue.length}` : "Items"}
            </button>
            <button type="button" role="tab" aria-selected={tab === "design"} onClick={() => setTab("design")}>
              Design
            </button>
          </div>
          {tab === "items" ? (
            <LabelItemsTab
              shopId={shopId}
              symbol={ctx.currencySymbol}
              queue={queue}
              search={search}
              onSearch={setSearch}
              onAdd={(entries) => setQueue((q) => entries.reduce(addToQueue, q))}
              onCopies={(key, n) => setQueue((q) => q.map((e) => (e.key === key ? { ...e, copies: n } : e)))}
              onRemove={(key) => setQueue((q) => q.filter((e) => e.key !== key))}
              onClear={() => setQueue([])}
            />
          ) : (
            <LabelDesignTab
              design={template}
              saved={saved}
              hasPrinter={hasPrinter}
              offsetMm={offsetMm}
              busy={busy}
              onPick={(d) => setTemplate(copyDesign(d))}
              onChange={setTemplate}
              onOffset={setOffset}
              onSave={() => void save()}
              onDelete={() => void remove()}
            />
          )}
        </div>
        <LabelPreview model={preview} />
      </div>
    </main>
  );
}
