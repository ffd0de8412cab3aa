import { log } from "../log";

/** A non-2xx answer of the REST API. `name` is compared structurally, so it survives a boundary. */
export class ApiError extends Error {
  override readonly name = "ApiError";
  constructor(
    message: string,
    readonly code: string,
    readonly status: number,
    readonly body: unknown,
  ) {
    super(message);
  }

  static is(error: unknown): boolean {
    return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "ApiError";
  }

  /** The server's error code of an ApiError; null for any other failure. */
  static codeOf(error: unknown): string | null {
    if (!ApiError.is(error)) return null;
    const code = (error as { code?: unknown }).code;
    return typeof code === "string" ? code : null;
  }

  static hasStatus(error: unknown, status: number): boolean {
    if (typeof error !== "object" || error === null) return false;
    const e = error as { name?: unknown; status?: unknown };
    return e.name === "ApiError" && e.status === status;
  }

  /** Reads the server's envelope {"error": {"code", "message"}}; missing parts fall back. */
  static fromAnswer(status: number, statusText: string, body: unknown): ApiError {
    const err = typeof body === "object" && body !== null ? (body as { error?: unknown }).error : undefined;
    const e = typeof err === "object" && err !== null ? (err as { code?: unknown; message?: unknown }) : {};
    const message = typeof e.message === "string" && e.message ? e.message : statusText || "Request failed";
    const code = typeof e.code === "string" && e.code ? e.code : "unknown_error";
    return new ApiError(message, code, status, body);
  }
}

/** The application's own failure, with one of the codes screens map to their sentences. */
export class AppError extends Error {
  override readonly name = "AppError";
  constructor(
    message: string,
    readonly code: string,
    override readonly cause?: unknown,
  ) {
    super(message);
  }
}

/**
 * A request stopped by the client's own time limits. Its message reads as a network failure, so the
 * offline fallbacks treat a stalled connection like a missing one.
 */
export class RequestTimeoutError extends Error {
  override readonly name = "TimeoutError";
  constructor(readonly limit: "connect" | "request" | "idle", readonly ms: number) {
    super(`Network request failed: no answer within ${ms} ms (${limit} limit)`);
  }
}

const OFFLINE =
  /failed to fetch|load failed|networkerror|network request failed|network error|internet connection appears to be offline/i;

const TECHNICAL = new RegExp(
  [
    "violates", "constraint", "duplicate key", "PGRST", "JWT", "syntax error", '\\b(?:relation|column) "',
    "\\bfunction\\b.*does not exist", "cannot read", "is not a function", "undefined", "\\bnull\\b",
    "unexpected token", "json", "stack", "bad gateway", "gateway timeout", "service unavailable",
    "internal server error", "^request failed$", "^unknown_error$", "ECONN", "ETIMEDOUT", "ENOTFOUND", "sqlite",
  ].join("|"),
  "i",
);

export const PLAIN_TEXTS = {
  fallback: "Something went wrong. Try again.",
  tooLong: "That took too long. Check the connection and try again.",
  offline: "No internet. Check the connection and try again.",
  server: "Something went wrong on our side. Try again in a moment.",
} as const;

// What the script engine and the page's own interfaces throw (a property read of nothing, a bad date,
// text that is not JSON, a refused storage write): the program's own faults, worded for developers.
const ENGINE_FAULTS = new Set(["TypeError", "RangeError", "SyntaxError", "ReferenceError", "EvalError", "URIError", "InternalError"]);

/**
 * Whether `error`, or any cause it wraps (a few levels down), is the engine's or the page's own fault.
 * Such words are never for a person: they go to the log, and the screen says its own sentence.
 */
export function isProgramFault(error: unknown): boolean {
  let e: unknown = error;
  for (let depth = 0; depth < 6 && typeof e === "object" && e !== null; depth++) {
    if (typeof DOMException !== "undefined" && e instanceof DOMException) return true;
    const name = (e as { name?: unknown }).name;
    if (typeof name === "string" && ENGINE_FAULTS.has(name)) return true;
    e = (e as { cause?: unknown }).cause;
  }
  return false;
}

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null) {
    const m = (error as { message?: unknown }).message;
    if (typeof m === "string") return m.trim();
  }
  return "";
}

/** The one rule that turns any failure into the sentence a screen shows. */
export const PlainError = {
  say(error: unknown, fallback: string = PLAIN_TEXTS.fallback): string {
    const message = messageOf(error);
    const obj = typeof error === "object" && error !== null ? (error as { name?: unknown; status?: unknown }) : {};
    if (obj.name === "AbortError" || obj.name === "TimeoutError") return PLAIN_TEXTS.tooLong;
    if (OFFLINE.test(message)) return PLAIN_TEXTS.offline;
    if (isProgramFault(error)) return logged(error, fallback);
    if (typeof obj.status === "number" && obj.status >= 500) return PLAIN_TEXTS.server;
    if (message === "" || message.length > 160 || TECHNICAL.test(message)) return fallback;
    return message;
  },

  /**
   * The failure's own words where a person may read them (the program's own errors, the server's
   * answers, a thrown text), else `fallback`: an engine or page fault, or one that wraps such a fault,
   * is logged instead, and so is a failure without words.
   */
  own(error: unknown, fallback: string = PLAIN_TEXTS.fallback): string {
    const name = typeof error === "object" && error !== null ? (error as { name?: unknown }).name : undefined;
    if (name === "AbortError" || name === "TimeoutError") return PLAIN_TEXTS.tooLong;
    if (PlainError.isOffline(error)) return PLAIN_TEXTS.offline;
    if (isProgramFault(error)) return logged(error, fallback);
    const message = messageOf(error);
    return message === "" ? logged(error, fallback) : message;
  },

  isOffline(error: unknown): boolean {
    if (typeof error !== "object" || error === null) return false;
    const m = (error as { message?: unknown }).message;
    return typeof m === "string" && OFFLINE.test(m);
  },
};

function logged(error: unknown, said: string): string {
  log.warn("[shown instead of the failure]", said, error);
  return said;
}

/** The shared handler's sentence: a missing shop id asks for a reload, anything else goes through PlainError. */
export function handleErrorsText(error: unknown): string {
  const code = typeof error === "object" && error !== null ? (error as { code?: unknown }).code : undefined;
  if (code === "SHOP_ID_REQUIRED") return "Some arguments are missing, please refresh the page and try again.";
  return PlainError.say(error, PLAIN_TEXTS.fallback);
}
