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
    "internal server error", "^internal error$", "^request failed$", "^unknown_error$", "ECONN", "ETIMEDOUT", "ENOTFOUND",
    "sqlite", "no such (?:table|column|function)", "\\[object \\w+\\]", "row[- ]level security", "os error \\d",
    "std::", "needs the desktop shell",
  ].join("|"),
  "i",
);

export const PLAIN_TEXTS = {
  fallback: "Something went wrong. Try again.",
  tooLong: "That took too long. Check the connection and try again.",
  offline: "No internet. Check the connection and try again.",
  server: "Something went wrong on our side. Try again in a moment.",
  duplicate: "One with the same details is already saved.",
  missing: "A required detail is missing.",
  linked: "Something it belongs to is no longer there. Reload and try again.",
  busy: "The till is busy. Try again in a moment.",
  desktopOnly: "This works only in the Brenvik desktop app.",
  signIn: "Your sign-in has ended. Sign in again.",
  notAllowed: "You don't have permission to do that.",
} as const;

// Causes a person can act on, known by the words the database, the server's gateway, the sign-in
// service or the shell bridge wrote for the program; a person reads the plain sentence instead.
const KNOWN_CAUSES: readonly (readonly [RegExp, string])[] = [
  [/UNIQUE constraint failed|duplicate key value/i, PLAIN_TEXTS.duplicate],
  [/NOT NULL constraint failed|violates not-null constraint/i, PLAIN_TEXTS.missing],
  [/FOREIGN KEY constraint failed|violates foreign key constraint/i, PLAIN_TEXTS.linked],
  [/database is locked|SQLITE_BUSY/i, PLAIN_TEXTS.busy],
  [/needs the desktop shell/i, PLAIN_TEXTS.desktopOnly],
  [/\bJWT\b.*\bexpired\b|^token expired$|^token not recognised$|^missing bearer token$/i, PLAIN_TEXTS.signIn],
  [/row[- ]level security|permission denied for/i, PLAIN_TEXTS.notAllowed],
  [/^internal (?:server )?error$|bad gateway|gateway timeout|service unavailable/i, PLAIN_TEXTS.server],
];

// The server's codes whose message was written for the program, by what a person should read.
const KNOWN_CODES: Readonly<Record<string, string>> = {
  unauthorized: PLAIN_TEXTS.signIn,
  invalid_token: PLAIN_TEXTS.signIn,
  token_expired: PLAIN_TEXTS.signIn,
  server_error: PLAIN_TEXTS.server,
};

// What the script engine and the page's own interfaces throw (a property read of nothing, a bad date,
// text that is not JSON, a refused storage write): the program's own faults, worded for developers.
const ENGINE_FAULTS = new Set(["TypeError", "RangeError", "SyntaxError", "ReferenceError", "EvalError", "URIError", "InternalError"]);

/**
 * Whether `error`, or any cause it wraps (a few levels down), is the engine's or the page's own fault.
 * Such words are never for a person: they go to the log, and the screen says its own sentence.
 */
export function isProgramFault(error: unknown): boolean {
  return someCause(error, (e) => {
    if (typeof DOMException !== "undefined" && e instanceof DOMException) return true;
    const name = (e as { name?: unknown }).name;
    return typeof name === "string" && ENGINE_FAULTS.has(name);
  });
}

function someCause(error: unknown, test: (e: object) => boolean): boolean {
  let e: unknown = error;
  for (let depth = 0; depth < 6 && typeof e === "object" && e !== null; depth++) {
    if (test(e)) return true;
    e = (e as { cause?: unknown }).cause;
  }
  return false;
}

function messageOf(error: unknown): string {
  if (typeof error === "string") return error.trim();
  if (typeof error === "object" && error !== null) {
    const m = (error as { message?: unknown }).message;
    if (typeof m === "string") return m.trim();
  }
  return "";
}

/**
 * The one judgement of a failure's words: the sentence a person reads for it, or null when its words
 * were written for the program and no plain cause is known (the caller logs it and says its own).
 */
function plainWords(error: unknown): string | null {
  const obj = typeof error === "object" && error !== null ? (error as { name?: unknown; status?: unknown; code?: unknown }) : {};
  if (someCause(error, (e) => ["AbortError", "TimeoutError"].includes((e as { name?: unknown }).name as string))) return PLAIN_TEXTS.tooLong;
  const message = messageOf(error);
  if (OFFLINE.test(message) || PlainError.isOffline(error)) return PLAIN_TEXTS.offline;
  if (isProgramFault(error) || error instanceof WordlessError) return null;
  const byCode = ApiError.is(error) && typeof obj.code === "string" ? KNOWN_CODES[obj.code] : undefined;
  if (byCode) return byCode;
  if (typeof obj.status === "number" && obj.status >= 500) return PLAIN_TEXTS.server;
  for (const [words, plain] of KNOWN_CAUSES) if (words.test(message)) return plain;
  if (message === "" || TECHNICAL.test(message)) return null;
  return message;
}

/** The one rule that turns any failure into the sentence a screen shows. */
export const PlainError = {
  /** As `own`, but long texts also read as `fallback`. */
  say(error: unknown, fallback: string = PLAIN_TEXTS.fallback): string {
    const words = plainWords(error);
    if (words === null || words.length > 160) return logged(error, fallback);
    if (words !== messageOf(error)) logged(error, words);
    return words;
  },

  /**
   * The failure's own words where someone wrote them for people (the program's own errors, the
   * server's answers, a thrown text), a plain sentence where the cause is known (a duplicate, a
   * required detail left empty, the server failing, a sign-in that ended), else `fallback`. Words
   * written for the program (a database's or the gateway's texts, an engine or page fault, written-out
   * nothing) go to the log instead.
   */
  own(error: unknown, fallback: string = PLAIN_TEXTS.fallback): string {
    const words = plainWords(error);
    if (words === null) return logged(error, fallback);
    if (words !== messageOf(error)) logged(error, words);
    return words;
  },

  /** The sentence a person may read for the failure, or null when its words are for the log only. */
  words(error: unknown): string | null {
    return plainWords(error);
  },

  /** Whether the failure, or one it wraps, is the network not answering. */
  isOffline(error: unknown): boolean {
    return someCause(error, (e) => {
      const m = (e as { message?: unknown }).message;
      return typeof m === "string" && OFFLINE.test(m);
    });
  },
};

/**
 * The application's failure for `lead` ("Couldn't save the purchase") that `cause` stopped: the lead,
 * then the cause's words when they are for people. Every "what failed: why" text is made here, so a
 * database's or the network's own words never become part of one.
 */
export function failedBecause(lead: string, code: string, cause: unknown): AppError {
  const head = lead.replace(/[\s:]+$/, "");
  const sentence = /[.!?]$/.test(head);
  const words = plainWords(cause);
  // The shared sentences (the server failed, no connection, too slow) are not the cause's own words:
  // a screen says its own sentence for those, as for a failure without words.
  if (words === null || GENERIC.has(words)) {
    if (words === null) log.warn("[failure]", head, cause);
    return new WordlessError(sentence ? head : `${head}.`, code, cause);
  }
  return new AppError(sentence ? `${head} ${words}` : `${head}: ${words}`, code, cause);
}

const GENERIC = new Set<string>([PLAIN_TEXTS.fallback, PLAIN_TEXTS.tooLong, PLAIN_TEXTS.offline, PLAIN_TEXTS.server]);

// A failure whose cause had no words for people: its message names what failed, for the log and for
// code reading it, and a screen asked for its words says its own sentence.
class WordlessError extends AppError {}

/** Whether the failure, or any cause it wraps, mentions `text` (a guard's marker in a database refusal). */
export function failureMentions(error: unknown, text: string): boolean {
  return someCause(error, (e) => {
    const m = (e as { message?: unknown }).message;
    return typeof m === "string" && m.includes(text);
  }) || (typeof error === "string" && error.includes(text));
}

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
