// The till's smaller sheets: the location picker, an item's variant sheet, the choice a code several
// products hold asks for and the receipt dialog of the last sale. Page thread only.
import { useEffect, useState } from "react";
import { useSearchParams } from "react-router";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { ReceiptDialog } from "../selling/ReceiptDialog";
import { ProductSelectorActions, useProductSelectorStore } from "../selling/cartStore";
import { ProductSelectorPulls, type SelectorPlace } from "../selling/cartPulls";
import type { SelectorItem } from "../selling/cartTypes";
import type { CodeChoice } from "../selling/cartProductsRepo";
import { CodeChoices, useCodeChoiceStore } from "../selling/codeChoiceStore";
import { SharedCodeDialog } from "../selling/SharedCodeDialog";
import { ReceiptEmail, ReceiptPrefsRepo, buildLogoDataUri, generateReceiptPdf } from "../selling/checkoutReceipt";
import { useAddSalesUiStore, useSaleDoneStore } from "../selling/checkoutStore";
import { TillPlace, useTillPlaceStore } from "./tillPlace";
import { tillReceiptPrinter } from "./tillPrinter";
import { tileStock } from "./tillText";

export function LocationPicker() {
  const { pickerOpen, locations, locationId } = useTillPlaceStore();
  if (!pickerOpen) return null;
  return (
    <Dialog title="Pick a location" onDismiss={TillPlace.closePicker}>
      <ul className="till-choices">
        {locations.map((l) => (
          <li key={l.id}>
            <Button variant={l.id === locationId ? "primary" : "secondary"} onClick={() => void TillPlace.choose(l.id)}>{l.name}</Button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}

export function VariantSheet({ place, money }: { place: SelectorPlace; money: (n: number) => string }) {
  const itemId = useProductSelectorStore((s) => s.variantSheetFor);
  const item = useProductSelectorStore((s) => (itemId ? s.productsMap[itemId] : undefined));
  const [rows, setRows] = useState<SelectorItem[] | null>(null);
  const [search, setSearch] = useState("");
  const load = () => {
    if (!itemId) return;
    setRows(null);
    void ProductSelectorPulls.pullProductVariants(itemId, place).then(setRows, () => setRows([]));
  };
  useEffect(() => {
    setSearch("");
    load();
  }, [itemId]);
  if (!itemId) return null;
  const q = search.trim().toLowerCase();
  const shown = (rows ?? []).filter((r) => q === "" || r.name.toLowerCase().includes(q) || (r.sku ?? "").toLowerCase().includes(q));
  const add = (r: SelectorItem) => {
    const o = ProductSelectorActions.addToCart(r, "SALES");
    if (o.message) showToast(o.message, o.ok ? "info" : "error");
    if (o.ok) ProductSelectorActions.closeVariantSheet();
  };
  return (
    <Dialog title={item?.name ?? ""} onDismiss={ProductSelectorActions.closeVariantSheet}
      actions={<Button variant="quiet" onClick={load}>Reload variants</Button>}>
      <input type="search" aria-label="Search variants" value={search} onChange={(e) => setSearch(e.target.value)} />
      {rows !== null && rows.length === 0 ? <p>No variants</p> : null}
      <ul className="till-choices">
        {shown.map((r) => (
          <li key={r.id}>
            <Button variant="secondary" disabled={r.qty <= 0} onClick={() => add(r)}>{`${r.name} · ${money(r.price)} · ${tileStock(r)}`}</Button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}

/** A scanned code several products hold: the cashier chooses which one joins the sale. */
export function TillCodeChoice() {
  const pending = useCodeChoiceStore((s) => (s.pending?.kind === "SALES" ? s.pending : null));
  if (!pending) return null;
  const pick = (c: CodeChoice) => {
    const o = ProductSelectorPulls.chooseForCode(c, "SALES");
    if (o.message) showToast(o.message, o.ok ? "info" : "error");
  };
  return <SharedCodeDialog code={pending.code} choices={pending.choices} onPick={pick} onClose={CodeChoices.close} />;
}

/** The receipt dialog for the sale just made, when no default method could deliver it. */
export function TillReceiptDialog() {
  const open = useAddSalesUiStore((s) => s.receiptDialogOpen);
  const snapshot = useAddSalesUiStore((s) => s.lastReceiptData);
  const method = useAddSalesUiStore((s) => s.pendingDefaultReceiptMethod);
  const change = useSaleDoneStore((s) => s.note?.change ?? null);
  const [printerName, setPrinterName] = useState<string | null>(null);
  const [, setParams] = useSearchParams();
  useEffect(() => {
    if (open) void tillReceiptPrinter.savedPrinter().then(setPrinterName, () => setPrinterName(null));
  }, [open]);
  if (!open || !snapshot) return null;
  const close = () => useAddSalesUiStore.setState({ receiptDialogOpen: false });
  return (
    <ReceiptDialog
      snapshot={snapshot}
      defaultMethod={method ?? ReceiptPrefsRepo.getMethod(null)}
      printer={tillReceiptPrinter}
      printerName={printerName}
      sendEmail={(s, address) => ReceiptEmail.send(useTillPlaceStore.getState().shopId ?? "", s.sale_id ?? "", address)}
      pdf={async (s) => generateReceiptPdf(s, await buildLogoDataUri(s.shop_img_url))}
      setUpPrinter={() => {
        close();
        setParams((p) => (p.set("tab", "printerSetup"), p), { replace: true });
      }}
      onClose={close}
      change={change}
    />
  );
}
