// The `labels` section: labels to print for products found by search or scan, the design they print
// with, its preview, a test label and the run. The queue and the design being edited live on this
// screen only; designs are the shop's (server, with this till's copy); the sticker offset is this
// till's printer preference.
import { readWhole, typedValue } from "../ui/typedNumbers";
import { useEffect, useMemo, useRef, useState } from "react";
import { useSearchParams } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { PrintFailure } from "../printing/printFailure";
import { PrinterPrefs } from "../printing/printerPrefs";
import { ProductSelectorRepo } from "../selling/cartProductsRemote";
import { hitOf, type BarcodeHit } from "../selling/cartProductsRepo";
import { SharedCodeDialog } from "../selling/SharedCodeDialog";
import { dialogOver, listenForScans } from "../selling/cartScan";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { LABEL_NUMBER_TEXTS, LABEL_PRESETS, copyDesign, designToSave, heightRefusal, offsetRefusal, type LabelContext, type LabelDesign } from "./labelDesign";
import { LabelDesignTab } from "./LabelDesignTab";
import { addToQueue, refusedCopies, scannedEntry, setCopies, typeCopies, totalCopies, type QueueEntry } from "./labelItems";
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
  const [heightText, setHeightText] = useState<string | null>(null);

  const [codeChoice, setCodeChoice] = useState<Extract<BarcodeHit, { kind: "shared" }> | null>(null);
  // What a scanned code does here, through a ref: the scan listener lives as long as the shop does.
  const takeScanned = useRef((r: ReturnType<typeof scannedEntry>) => {
    if ("say" in r) return showToast(r.say, "error");
    if ("choose" in r) return setCodeChoice(r.choose);
    setTab("items");
    if ("search" in r) setSearch(r.search);
    else setQueue((q) => addToQueue(q, r.add));
  });

  useEffect(() => {
    if (find) {
      setSearch(find);
      setTab("items");
    }
  }, [find]);

  // A scanned code queues its product's label, whatever button or row has the focus (a scanner's Enter
  // never presses it). One scanned into the search is taken out of it again, so the next one is not
  // added to it; keys with no Enter stay typed there, as a person's quick keys search. A code typed
  // into any other field is that field's, and one scanned with a dialog open is the dialog's.
  useEffect(() => {
    if (!shopId) return;
    return listenForScans(
      (_code, how) => {
        // A dialog opened since the keys came: the screen behind it takes no scan.
        if (dialogOver()) return;
        if (how.fromField) {
          if (!how.byEnter) return;
          setSearch("");
        }
        void ProductSelectorRepo.getProductByBarcode(shopId, how.raw, null, "PURCHASES").then(
          (hit) => takeScanned.current(scannedEntry(hit)),
          (e) => (log.warn("labels: a scanned code was not looked up", e), showToast(LOAD_FAILED, "error")),
        );
      },
      { fieldsTakeScans: false },
    );
  }, [shopId]);

  useEffect(() => {
    if (!shopId) return;
    let live = true;
    void LabelTemplatePrefs.list(shopId).then((list) => {
      if (!live) return;
      setSaved(list);
      setTemplate(copyDesign(list[0] ?? LABEL_PRESETS[0]!));
      setHeightText(null);
    });
    return () => void (live = false);
  }, [shopId]);

  const preview = useMemo(
    () => labelPreview(template, queue[0]?.item ?? null, ctx, printer),
    [template, queue, ctx.shopName, ctx.currencySymbol, printer],
  );
  const copies = totalCopies(queue);

  // The offset stored when the box was last left: typing stores each keystroke that reads, so a
  // refused text puts this back rather than leave the digits typed on the way to it stored ("7" of "75").
  const offsetKept = useRef<number | null>(PrinterPrefs.get()?.labelOffsetMm ?? null);
  const setOffset = (text: string) => {
    setOffsetMm(text);
    const refused = offsetRefusal(text) !== null;
    try {
      if (refused) PrinterPrefs.setLabelOffset(offsetKept.current);
      else PrinterPrefs.setLabelOffset(typedValue(readWhole(text)));
    } catch (e) {
      log.warn("labels: the sticker offset was not stored", e);
    }
  };

  /**
   * A number box holding text that does not read holds back what would use it: its sentence shows
   * beside the box, on the tab it is on.
   */
  const heldBack = (what: "design" | "test" | "print"): boolean => {
    const design = heightRefusal(heightText ?? String(template.heightMm)) !== null || (what !== "design" && offsetRefusal(offsetMm) !== null);
    const copiesHeld = what === "print" && refusedCopies(queue).length > 0;
    if (!design && !copiesHeld) return false;
    setTab(design ? "design" : "items");
    showToast(LABEL_NUMBER_TEXTS.fixFirst, "error");
    return true;
  };

  const save = async () => {
    if (!shopId || heldBack("design")) return;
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
      setHeightText(null);
    } catch (e) {
      log.warn("labels: deleting a design failed", e);
      showToast(DELETE_FAILED, "error");
    } finally {
      setBusy(false);
    }
  };

  const run = async (what: "test" | "print") => {
    if (heldBack(what)) return;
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
              onCopies={(key, n) => setQueue((q) => q.map((e) => (e.key === key ? setCopies(e, n) : e)))}
              onTypeCopies={(key, text) => setQueue((q) => q.map((e) => (e.key === key ? typeCopies(e, text) : e)))}
              onLeaveCopies={(key) => setQueue((q) => q.map((e) => (e.key === key && refusedCopies([e]).length === 0 ? setCopies(e, e.copies) : e)))}
              onRemove={(key) => setQueue((q) => q.filter((e) => e.key !== key))}
              onClear={() => setQueue([])}
            />
          ) : (
            <LabelDesignTab
              design={template}
              saved={saved}
              hasPrinter={hasPrinter}
              offsetMm={offsetMm}
              heightText={heightText}
              busy={busy}
              onPick={(d) => (setTemplate(copyDesign(d)), setHeightText(null))}
              onChange={setTemplate}
              onOffset={setOffset}
              onOffsetLeave={() => offsetRefusal(offsetMm) === null && (offsetKept.current = PrinterPrefs.get()?.labelOffsetMm ?? null)}
              onHeight={setHeightText}
              onSave={() => void save()}
              onDelete={() => void remove()}
            />
          )}
        </div>
        <LabelPreview model={heightRefusal(heightText ?? String(template.heightMm)) === null ? preview : null} />
      </div>
      {codeChoice ? (
        <SharedCodeDialog
          code={codeChoice.code}
          choices={codeChoice.choices}
          onPick={(c) => (setCodeChoice(null), takeScanned.current(scannedEntry(hitOf(c, "PURCHASES", true))))}
          onClose={() => setCodeChoice(null)}
        />
      ) : null}
    </main>
  );
}
