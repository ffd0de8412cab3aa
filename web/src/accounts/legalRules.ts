// What the terms gate asks of the person: which documents, first time or an update, and its texts.
// Pure: no React, no bridge.

export const LEGAL_APPS = {
  pos: { web: "pos_web", desktop: "pos_desktop", mobile: "pos_mobile" },
  cook: { web: "cook_web", desktop: "cook_desktop", mobile: "cook_mobile" },
} as const;

/** The application this program names when it asks for the terms. */
export const THIS_LEGAL_APP = LEGAL_APPS.pos.desktop;

export const LEGAL_ERRORS = { termsRequired: "terms_required", versionChanged: "legal_version_changed" } as const;

/** How often the terms are asked for again while the back office is open. */
export const LEGAL_RECHECK_MS = 1_800_000;

export interface LegalDocument {
  type: string;
  version: string;
  title: string;
  url: string;
  summary: string;
  needsAcceptance: boolean;
  accepted: string | null;
  figuresChanged: boolean;
}

export interface LegalStatus {
  needsAcceptance: boolean;
  documents: LegalDocument[];
}

export const LEGAL_TEXTS = {
  firstTitle: "Before you start",
  firstBody: "Please read how Brenvik works for you. You'll need to agree before carrying on.",
  updateTitle: "We've updated our terms",
  updateBody: "Here's what changed. Please read it and agree to keep using Brenvik.",
  figuresChanged: "Some figures in it changed, like fees, limits or time windows.",
  agree: "Agree and continue",
  signOut: "Sign out",
  versionChanged: "These terms were just updated. Please take a look at the latest version.",
  saveFailed: "We couldn't save that. Check your connection and try again.",
} as const;

export function legalStatusOf(answer: unknown): LegalStatus | null {
  const a = answer as { needsAcceptance?: unknown; documents?: unknown } | null;
  if (!a || typeof a !== "object") return null;
  const str = (v: unknown) => (typeof v === "string" ? v : "");
  const docs = Array.isArray(a.documents) ? (a.documents as Array<Record<string, unknown>>) : [];
  return {
    needsAcceptance: a.needsAcceptance === true,
    documents: docs.map((d) => ({
      type: str(d.type), version: str(d.version), title: str(d.title), url: str(d.url), summary: str(d.summary),
      needsAcceptance: d.needsAcceptance === true, accepted: typeof d.accepted === "string" ? d.accepted : null,
      figuresChanged: d.figuresChanged === true,
    })),
  };
}

export const LegalRules = {
  /** The documents waiting for agreement. */
  pending: (s: LegalStatus | null): LegalDocument[] => (s ? s.documents.filter((d) => d.needsAcceptance) : []),
  /** None of the waiting documents was ever agreed to. */
  isFirstTime: (docs: LegalDocument[]): boolean => docs.every((d) => d.accepted === null),
  /** The line under a document's title. */
  note(doc: LegalDocument, firstTime: boolean): string {
    if (!firstTime && doc.accepted !== null && doc.figuresChanged && doc.accepted === doc.version) return LEGAL_TEXTS.figuresChanged;
    return doc.summary;
  },
  /** "I've read and agree to the A, B and C." */
  agreement(docs: LegalDocument[]): string {
    const titles = docs.map((d) => d.title).join(", ");
    const i = titles.lastIndexOf(", ");
    return `I've read and agree to the ${i >= 0 ? `${titles.slice(0, i)} and ${titles.slice(i + 2)}` : titles}.`;
  },
  context: (docs: LegalDocument[]): "first_use" | "update" => (LegalRules.isFirstTime(docs) ? "first_use" : "update"),
  /** A paired till never shows the gate. */
  applies: (signedIn: boolean, pairedTill: boolean): boolean => signedIn && !pairedTill,
  /** Links open only when they are https addresses. */
  safeUrl(url: string): string | null {
    try {
      return new URL(url).protocol === "https:" ? url : null;
    } catch {
      return null;
    }
  },
};
