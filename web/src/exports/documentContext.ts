// Who and what a report document names in its header: the shop, its currency symbol, the person
// exporting, and the shop logo's "small" rendition as a data address. Page thread only; read at the
// moment a document is made.
import { useStartupStore } from "../app/startupStore";
import { useShopStore } from "../identity/shopStore";
import { ReceiptPrintPorts } from "../printing/receiptPrintPorts";
import { DocumentOutput } from "../selling/receiptOutput";
import { useAuthStore } from "../state/auth";
import { buildLogoDataUri } from "./pdfRoute";

export function documentContext(): { shopName: string; symbol: string; exportedBy: string | null } {
  const { shop, currency } = useShopStore.getState();
  const exportedBy = useStartupStore.getState().data?.user.full_name || useAuthStore.getState().session?.user.user_metadata.full_name || null;
  return { shopName: String(shop?.name ?? ""), symbol: DocumentOutput.symbol(currency), exportedBy };
}

/** The shop logo as a data address, or null without one (the document then shows the initials). */
export async function reportLogo(): Promise<string | null> {
  const ports = ReceiptPrintPorts.get();
  const key = ports.shopLogoKey();
  return key ? buildLogoDataUri(ports.logoUrl(key, "small") || null) : null;
}
