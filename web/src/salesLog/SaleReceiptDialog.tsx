// The receipt dialog for a recorded sale, opened from the sales log's row menu or a sale's detail: the
// sale's stored receipt data (this till's, else the server's for a sale it does not hold) sent by
// e-mail, opened as a PDF or printed on this till's receipt printer. Page thread only.
import { useEffect, useState } from "react";
import { useSearchParams } from "react-router";
import { log } from "../log";
import { ReceiptPrintPorts } from "../printing/receiptPrintPorts";
import { ReceiptEmail, ReceiptPrefsRepo, buildLogoDataUri, generateReceiptPdf, type ReceiptMethod } from "../selling/checkoutReceipt";
import type { ReceiptSnapshot } from "../selling/checkoutSale";
import { ReceiptDialog } from "../selling/ReceiptDialog";
import { tillReceiptPrinter } from "../till/tillPrinter";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { PlainError } from "../api/errors";
import { reprintSnapshot } from "./saleReceipt";
import { REPRINT_TEXTS } from "./salesLogActions";
import { SalesLogPulls, type SalesLogPlace } from "./salesLogStore";

/** The shop logo's thumbnail address, when the shop has one. */
function shopLogoThumb(): string | null {
  try {
    const ports = ReceiptPrintPorts.get();
    const key = ports.shopLogoKey();
    return key ? ports.logoUrl(key, "thumb") : null;
  } catch (e) {
    log.warn("[SaleReceiptDialog] logo", e);
    return null;
  }
}

interface Props {
  place: SalesLogPlace;
  saleId: string;
  /** The tab to open on; null opens on the till's default method. */
  tab: ReceiptMethod | null;
  onClose(): void;
}

export function SaleReceiptDialog({ place, saleId, tab, onClose }: Props) {
  const [snapshot, setSnapshot] = useState<ReceiptSnapshot | null>(null);
  const [printerName, setPrinterName] = useState<string | null>(null);
  const [, setParams] = useSearchParams();
  useEffect(() => {
    let live = true;
    setSnapshot(null);
    SalesLogPulls.getReceiptData(place, saleId).then(
      (data) => {
        if (!live) return;
        if (data) setSnapshot(reprintSnapshot(data, saleId, shopLogoThumb()));
        else (showToast(REPRINT_TEXTS.notFound, "error"), onClose());
      },
      (e) => live && (showToast(PlainError.say(e, REPRINT_TEXTS.notFound), "error"), onClose()),
    );
    void tillReceiptPrinter.savedPrinter().then((name) => live && setPrinterName(name), () => live && setPrinterName(null));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [place.shopId, saleId]);
  if (!snapshot) {
    return (
      <Dialog title="Receipt" onDismiss={onClose}>
        <p>Loading…</p>
      </Dialog>
    );
  }
  return (
    <ReceiptDialog
      snapshot={snapshot}
      defaultMethod={tab ?? ReceiptPrefsRepo.getMethod(null)}
      printer={tillReceiptPrinter}
      printerName={printerName}
      sendEmail={(s, address) => ReceiptEmail.send(place.shopId, s.sale_id, address)}
      pdf={async (s) => generateReceiptPdf(s, await buildLogoDataUri(s.shop_img_url))}
      setUpPrinter={() => {
        onClose();
        setParams((p) => (p.set("tab", "printerSetup"), p));
      }}
      dismissLabel="Close"
      onClose={onClose}
    />
  );
}
