// "Terms of Service" and "Privacy Policy" on the sign-in screens. The program has no pages of its
// own for them: they open the published document's address, as the backend's legal status names it,
// in the system browser, and only when that address is https. Page thread only; nothing kept.
import { LegalApi } from "../api/endpoints";
import { log } from "../log";
import { openOutside } from "../native/openOutside";
import { LegalRules, THIS_LEGAL_APP, legalStatusOf, type LegalStatus } from "./legalRules";

export type LegalLinkKind = "terms" | "privacy";

export const LEGAL_LINK_TEXTS = {
  failed: "Couldn't open that document. Check your connection and try again.",
} as const;

/** The https address of the document of that kind in the status, or null. */
export function legalDocumentUrl(status: LegalStatus | null, kind: LegalLinkKind): string | null {
  const doc = status?.documents.find((d) => d.type === kind || d.type.startsWith(`${kind}_`));
  return doc ? LegalRules.safeUrl(doc.url) : null;
}

export interface LegalLinkDeps {
  status(app: string): Promise<unknown>;
  open(url: string): Promise<void>;
}

const live: LegalLinkDeps = { status: (app) => LegalApi.status(app), open: openOutside };

/** Opens the document; false (nothing opened) when its address cannot be had or is not https. */
export async function openLegalDocument(kind: LegalLinkKind, deps: LegalLinkDeps = live): Promise<boolean> {
  let url: string | null;
  try {
    url = legalDocumentUrl(legalStatusOf(await deps.status(THIS_LEGAL_APP)), kind);
  } catch (e) {
    log.warn("legal status for a link failed", e);
    return false;
  }
  if (!url) return false;
  try {
    await deps.open(url);
    return true;
  } catch (e) {
    log.warn("opening a legal document failed", e);
    return false;
  }
}
