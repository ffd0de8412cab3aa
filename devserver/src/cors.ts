// The program's pages live at the application's own origin and call the REST API across origins, so
// their engine asks before each call that sends a token or JSON (a preflight) and keeps any answer
// that does not name their origin from them. The double names only the program's own origins: a page
// of any other site gets no such answer and cannot read what the double says.

import type { IncomingMessage, ServerResponse } from "node:http";

/** The application's own origin in the window shell, and the development server's. */
export const PAGE_ORIGINS: readonly string[] = ["brenvik://localhost", "http://localhost:3000"];

const METHODS = "GET, POST, PUT, PATCH, DELETE";
const HEADERS = "Authorization, Content-Type, X-Selling-As, X-Reauth-Code, X-Device-Token";

/** The page origin `req` comes from when it is one the double answers, else null. */
export function pageOrigin(req: IncomingMessage): string | null {
  const origin = req.headers.origin;
  return typeof origin === "string" && PAGE_ORIGINS.includes(origin) ? origin : null;
}

export function isPreflight(req: IncomingMessage): boolean {
  return req.method === "OPTIONS" && typeof req.headers["access-control-request-method"] === "string";
}

/** Names the page's origin on whatever answer `res` gives next, error or not. */
export function allowPage(req: IncomingMessage, res: ServerResponse): void {
  const origin = pageOrigin(req);
  res.setHeader("Vary", "Origin");
  if (origin) res.setHeader("Access-Control-Allow-Origin", origin);
}

/** Answers a preflight: 204 naming the origin, methods and headers for a page of the program, else 403. */
export function answerPreflight(req: IncomingMessage, res: ServerResponse): void {
  const origin = pageOrigin(req);
  if (!origin) {
    res.writeHead(403, { Vary: "Origin", "Content-Length": 0 });
    res.end();
    return;
  }
  res.writeHead(204, {
    Vary: "Origin",
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": METHODS,
    "Access-Control-Allow-Headers": HEADERS,
    "Access-Control-Max-Age": "600",
  });
  res.end();
}
