// PDFs made on this computer from HTML documents (receipts, invoices, day summaries, the staff
// report), and the shop logo they carry. In the desktop runtime the shell's html_to_pdf prints the
// document to a PDF and opens it in the default viewer; in a browser the document opens in a new tab
// from an in-memory address and its own print dialog does the rest. Page thread only.
import { invoke, isDesktop } from "../native/bridge";
import { MediaCommands } from "../media/mediaCommands";

/** How long a browser tab's in-memory address stays valid: the tab has read it long before. */
export const HTML_TAB_RELEASE_MS = 30_000;

export interface LogoDeps {
  desktop(): boolean;
  /** The media cache's local copy of the picture's "small" variant, or null. */
  cachedSmall(remoteUrl: string): Promise<string | null>;
  fetch: typeof fetch;
}

const realLogoDeps = (): LogoDeps => ({
  desktop: isDesktop,
  cachedSmall: async (remoteUrl) =>
    (await MediaCommands.resolveMedia({ normalizedPath: remoteUrl, variant: "small", mediaType: "image", remoteUrl })).localPath,
  fetch: (...a) => fetch(...a),
});

/**
 * The picture as a data address for a document: its cached copy on the desktop, else the address
 * itself, read whole. A refused answer gives null (the document shows the shop's initial); a fetch or
 * read that throws gives the address back, for the document to try itself.
 */
export async function buildLogoDataUri(url: string | null | undefined, deps: LogoDeps = realLogoDeps()): Promise<string | null> {
  if (!url) return null;
  let chosen = url;
  if (deps.desktop()) {
    try {
      chosen = (await deps.cachedSmall(url)) || url;
    } catch {
      // A failed resolution keeps the remote address.
    }
  }
  try {
    const res = await deps.fetch(chosen);
    if (!res.ok) return null;
    const type = res.headers.get("content-type")?.split(";")[0]?.trim() || "image/png";
    const bytes = new Uint8Array(await res.arrayBuffer());
    let bin = "";
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return `data:${type};base64,${btoa(bin)}`;
  } catch {
    return url;
  }
}

/** Opens a complete HTML document as a PDF (desktop) or a printable tab (browser); the path opened, or "" in a browser. */
export async function openHtmlDocument(html: string): Promise<string> {
  if (isDesktop()) return invoke("html_to_pdf", { html });
  const address = URL.createObjectURL(new Blob([html], { type: "text/html;charset=utf-8" }));
  try {
    window.open(address, "_blank", "noopener");
  } finally {
    setTimeout(() => URL.revokeObjectURL(address), HTML_TAB_RELEASE_MS);
  }
  return "";
}

/**
 * The shop logo for an invoice or a day summary: its "thumb" rendition, none without a logo key; on
 * the desktop a data address (html_to_pdf's browser reaches no host), in a browser the address itself.
 */
export async function documentLogo(key: string | null, urlOf: (key: string, variant: "thumb") => string | null | undefined): Promise<string | null> {
  if (!key) return null;
  const url = urlOf(key, "thumb") || null;
  if (!url || !isDesktop()) return url;
  return buildLogoDataUri(url);
}
