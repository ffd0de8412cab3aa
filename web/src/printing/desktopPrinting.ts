// The desktop's receipt printing, wired once when the dashboard loads: the native print host, and the
// receipt documents' ports to it, to the saved printer, the failure texts, the test page and the shop
// logo (its CDN address, the media cache's local copy and the native picture loader).
import { MediaDescriptors, MediaUrls } from "../media/descriptors";
import { mediaBase } from "../media/mediaBase";
import { MediaCommands } from "../media/mediaCommands";
import { bridge } from "../native/bridge";
import { savedPrinter } from "./legacyPrinter";
import { PrintFailure } from "./printFailure";
import { PrintHost, configureDesktopPrintHost } from "./printHost";
import { ReceiptPrintPorts } from "./receiptPrintPorts";
import { testPageDocument } from "./testPage";
import type { PrintDoc } from "./documentPrintBlocks";

/**
 * The media cache's answer for a logo variant. Asked on every print rather than read from the views'
 * shared state: a cache cleared since would leave that state pointing at a file that is gone.
 */
async function resolveLogo(key: string, variant: "thumb" | "small", remoteUrl: string): Promise<{ localPath: string | null }> {
  const d = MediaDescriptors.shopLogo({ logo_key: key, variant });
  if (!d || !remoteUrl.startsWith("https://")) return { localPath: null };
  const answer = await MediaCommands.resolveMedia({ normalizedPath: d.normalizedPath, variant: d.variant, mediaType: d.mediaType, remoteUrl });
  return { localPath: answer.localPath ?? null };
}

/** printer_load_image: a media-scheme address read from the cache folder, else an https download. */
async function loadImage(url: string): Promise<string> {
  const b = bridge();
  if (!b) throw new Error("printer_load_image needs the desktop shell");
  const base64 = await b.invoke("printer_load_image", { url });
  return typeof base64 === "string" ? base64 : "";
}

export function configureDesktopPrinting(): void {
  configureDesktopPrintHost();
  ReceiptPrintPorts.configure({
    host: PrintHost.get,
    savedPrinter,
    failure: PrintFailure,
    testPage: (printer) => testPageDocument(printer) as PrintDoc,
    logoUrl: (key, variant) => MediaUrls.shopLogo(mediaBase(), key, variant) ?? "",
    resolveLogo,
    loadImage,
  });
}
