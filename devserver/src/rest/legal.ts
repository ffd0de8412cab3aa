// The terms each application's users agree to. The seeded people agreed to the first versions before;
// an account made by signing up has agreed to nothing yet. Tests publish a new version, or new figures
// in the same version, through the control API. Kept in memory per running double.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, text } from "../restArgs.js";
import type { DevServer } from "../server.js";
import { keepPerServer } from "../keep.js";

type Json = Record<string, unknown>;

interface Doc {
  type: string;
  version: string;
  /** Raised when figures change without a new version. */
  revision: number;
  title: string;
  url: string;
  summary: string;
}

interface Agreement {
  version: string;
  revision: number;
}

interface Book {
  docs: Doc[];
  agreed: Map<string, Map<string, Agreement>>;
  newcomers: Set<string>;
}

const APPS = new Set(["pos_web", "pos_desktop", "pos_mobile", "cook_web", "cook_desktop", "cook_mobile"]);

const FIRST_DOCS = (): Doc[] => [
  {
    type: "terms", version: "2026-01", revision: 0, title: "Terms of Service", url: "https://brenvik.test/legal/terms",
    summary: "How you may use Brenvik, what we do for you, and how either of us can end it.",
  },
  {
    type: "privacy", version: "2026-01", revision: 0, title: "Privacy Policy", url: "https://brenvik.test/legal/privacy",
    summary: "What we keep about you and your customers, why, and for how long.",
  },
];

const books = new WeakMap<DevServer, Book>();
keepPerServer("legal", books);

function bookOf(dev: DevServer): Book {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = { docs: FIRST_DOCS(), agreed: new Map(), newcomers: new Set() }));
  return b;
}

export function resetLegal(dev: DevServer): void {
  books.delete(dev);
}

/** An account made now has agreed to nothing. */
export function markNewcomer(dev: DevServer, userId: string): void {
  bookOf(dev).newcomers.add(userId);
}

function agreementOf(book: Book, userId: string, doc: Doc): Agreement | null {
  // Someone not signed in (the sign-in screens' links) has agreed to nothing.
  if (userId === "") return null;
  const own = book.agreed.get(userId)?.get(doc.type);
  if (own) return own;
  return book.newcomers.has(userId) ? null : { version: FIRST_DOCS().find((d) => d.type === doc.type)?.version ?? "", revision: 0 };
}

function statusFor(dev: DevServer, userId: string): Json {
  const book = bookOf(dev);
  const documents = book.docs.map((d) => {
    const a = agreementOf(book, userId, d);
    const needs = !a || a.version !== d.version || a.revision < d.revision;
    return {
      type: d.type, version: d.version, title: d.title, url: d.url, summary: d.summary, needsAcceptance: needs,
      accepted: a ? a.version : null, figuresChanged: !!a && a.version === d.version && a.revision < d.revision,
    };
  });
  return { needsAcceptance: documents.some((d) => d.needsAcceptance), documents };
}

function appOf(v: unknown): string {
  const app = text(v, "app");
  if (!APPS.has(app)) throw new ApiFail(400, "bad_request", "Unknown app");
  return app;
}

function status(c: RestContext): Json {
  appOf(c.url.searchParams.get("app"));
  return statusFor(c.dev, c.userId);
}

function accept(c: RestContext): Json {
  const b = obj(c.body);
  appOf(b.app);
  const context = text(b.context, "context");
  if (context !== "first_use" && context !== "update") throw new ApiFail(400, "bad_request", "context must be first_use or update");
  if (!Array.isArray(b.documents) || b.documents.length === 0) throw new ApiFail(400, "bad_request", "documents are required");
  const book = bookOf(c.dev);
  const accepted: Array<[Doc, Agreement]> = [];
  for (const raw of b.documents) {
    const d = obj(raw);
    const doc = book.docs.find((x) => x.type === d.type);
    if (!doc) throw new ApiFail(400, "bad_request", `Unknown document ${String(d.type)}`);
    // Agreeing to an older text than the one now published agrees to nothing.
    if (d.version !== doc.version) throw new ApiFail(409, "legal_version_changed", "The terms changed; read the latest version");
    accepted.push([doc, { version: doc.version, revision: doc.revision }]);
  }
  let mine = book.agreed.get(c.userId);
  if (!mine) book.agreed.set(c.userId, (mine = new Map()));
  for (const [doc, a] of accepted) mine.set(doc.type, a);
  return statusFor(c.dev, c.userId);
}

/** Control: a new version of a document, or new figures in its current version. */
export function publishLegal(dev: DevServer, body: Json): Json {
  const doc = bookOf(dev).docs.find((d) => d.type === body.type);
  if (!doc) throw new ApiFail(400, "bad_request", "type must be terms or privacy");
  if (typeof body.version === "string" && body.version !== doc.version) {
    doc.version = body.version;
    doc.revision = 0;
  } else {
    doc.revision += 1;
  }
  if (typeof body.summary === "string") doc.summary = body.summary;
  return { type: doc.type, version: doc.version, revision: doc.revision };
}

export const LEGAL_ROUTES: RestRoute[] = [
  // Readable signed out too: the sign-in screens open the documents' addresses from it.
  { method: "GET", path: "/v1/me/legal?app={app}", auth: "optional", handler: status },
  { method: "POST", path: "/v1/me/legal/accept", handler: accept },
];
