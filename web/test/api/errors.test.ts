import { describe, expect, it } from "vitest";
import { ApiError, AppError, PlainError, PLAIN_TEXTS, RequestTimeoutError, failedBecause, failureMentions, handleErrorsText } from "../../src/api/errors";

const named = (name: string, message = "x") => Object.assign(new Error(message), { name });

describe("PlainError.say", () => {
  it.each<[string, unknown, string]>([
    ["a plain sentence", "That PIN didn't match.", "That PIN didn't match."],
    ["a trimmed message", new Error("  That PIN didn't match.  "), "That PIN didn't match."],
    ["fetch offline", new TypeError("Failed to fetch"), PLAIN_TEXTS.offline],
    ["webkit offline", new TypeError("Load failed"), PLAIN_TEXTS.offline],
    ["offline text inside", "The Internet connection appears to be offline.", PLAIN_TEXTS.offline],
    ["an abort", named("AbortError", "Failed to fetch"), PLAIN_TEXTS.tooLong],
    ["our own time limit", new RequestTimeoutError("request", 60000), PLAIN_TEXTS.tooLong],
    ["a 503", new ApiError("Shop closed for upgrade", "x", 503, null), PLAIN_TEXTS.server],
    ["a 4xx with a sentence", new ApiError("Staff member not found", "not_found", 404, null), "Staff member not found"],
    ["duplicate key", 'duplicate key value violates unique constraint "x"', PLAIN_TEXTS.duplicate],
    ["a column name", 'column "foo" does not exist', "fallback"],
    ["a missing function", "function get_shop(uuid) does not exist", "fallback"],
    ["a bare null", "value is null", "fallback"],
    ["nullable is a word of its own", "nullable field left blank", "nullable field left blank"],
    ["exactly request failed", "Request failed", "fallback"],
    ["request failed inside a sentence", "Your request failed twice", "Your request failed twice"],
    ["exactly unknown_error", "unknown_error", "fallback"],
    ["a refused socket", "connect ECONNREFUSED 127.0.0.1:1", "fallback"],
    ["sqlite text", "SQLITE_BUSY: database is locked", PLAIN_TEXTS.busy],
    ["sqlite text of no known cause", "SQLITE_IOERR: disk I/O error", "fallback"],
    ["empty", "", "fallback"],
    ["160 characters", "a".repeat(160), "a".repeat(160)],
    ["161 characters", "a".repeat(161), "fallback"],
    ["not an error at all", 42, "fallback"],
  ])("%s", (_l, error, want) => {
    expect(PlainError.say(error, "fallback")).toBe(want);
  });

  it("falls back to the shared sentence", () => {
    expect(PlainError.say(new Error(""))).toBe("Something went wrong. Try again.");
  });
});

// A failure's own words reach a person only when someone wrote them for people: the program's own
// errors, the server's answers, a thrown text. The engine's and the page's faults, and anything built
// on one, read as the screen's own sentence, however the wrapping worded them.
describe("PlainError.own", () => {
  const wrapped = (cause: unknown) => new AppError(`Failed to load customers: ${(cause as Error).message}`, "DB_ERROR", cause);
  const deep = (cause: unknown) => new AppError("Couldn't save", "DB_ERROR", new Error("outer", { cause }));
  it.each<[string, unknown, string]>([
    ["a property read of nothing", new TypeError("Cannot read properties of undefined (reading 'width')"), "fallback"],
    ["a bad number", new RangeError("Invalid time value"), "fallback"],
    ["text that is not JSON", new SyntaxError("Unexpected token '<', \"<!doctype \"... is not valid JSON"), "fallback"],
    ["a missing name", new ReferenceError("shop is not defined"), "fallback"],
    ["a bad address", new URIError("URI malformed"), "fallback"],
    ["a refused storage write", new DOMException("The quota has been exceeded.", "QuotaExceededError"), "fallback"],
    ["an own error wrapping a script fault", wrapped(new TypeError("x.map is not a function")), "fallback"],
    ["a fault two causes down", deep(new RangeError("Maximum call stack size exceeded")), "fallback"],
    ["a script fault that is the network going away", new TypeError("Failed to fetch"), PLAIN_TEXTS.offline],
    ["our own time limit, worded to read as the network", new RequestTimeoutError("request", 60000), PLAIN_TEXTS.tooLong],
    ["an abort", new DOMException("The operation was aborted.", "AbortError"), PLAIN_TEXTS.tooLong],
    ["the program's own error", new AppError("That barcode is already used by Rice (small).", "VALIDATION_ERROR"), "That barcode is already used by Rice (small)."],
    ["an own error wrapping an own one", wrapped(new Error("The shop is read-only on this till.")), "Failed to load customers: The shop is read-only on this till."],
    ["the server's answer", new ApiError("Staff member not found", "not_found", 404, null), "Staff member not found"],
    ["a plain error with words", new Error("The printer is out of paper."), "The printer is out of paper."],
    ["a thrown text", "That PIN didn't match.", "That PIN didn't match."],
    ["an error without words", new Error(""), "fallback"],
    ["nothing", undefined, "fallback"],
  ])("%s", (_l, error, want) => {
    expect(PlainError.own(error, "fallback")).toBe(want);
  });

  it("keeps a script fault's words out of the sentence PlainError.say makes too", () => {
    expect(PlainError.say(new TypeError("Cannot access 'total' before initialization"), "fallback")).toBe("fallback");
    expect(PlainError.say(new RangeError("Invalid count value: -1"), "fallback")).toBe("fallback");
  });
});

// Words written for the program never reach a person, however a screen asks for them: a known cause
// reads in plain words, anything else as the screen's own sentence.
describe("what a person reads of a failure written for the program", () => {
  const api = (message: string, code: string, status: number) => new ApiError(message, code, status, { error: { code, message } });
  it.each<[string, unknown, string]>([
    ["a required value the database refused", new AppError("Error adding purchase: NOT NULL constraint failed: purchases.total_cost", "DB_ERROR"), PLAIN_TEXTS.missing],
    ["a duplicate the database refused", new Error("UNIQUE constraint failed: customers.shop_id, customers.phone"), PLAIN_TEXTS.duplicate],
    ["a row whose owner is gone", new Error("FOREIGN KEY constraint failed"), PLAIN_TEXTS.linked],
    ["a missing table", new AppError("Failed to load customers: no such table: customers", "DB_ERROR"), "fallback"],
    ["a missing column", new Error("no such column: c.deleted_at"), "fallback"],
    ["the bridge outside the desktop", new Error("native command printer_list needs the desktop shell"), PLAIN_TEXTS.desktopOnly],
    ["the server's own failure", api("Internal error", "server_error", 500), PLAIN_TEXTS.server],
    ["the gateway", api("Bad Gateway", "unknown_error", 502), PLAIN_TEXTS.server],
    ["a gateway text on a 4xx", new Error("Bad Gateway"), PLAIN_TEXTS.server],
    ["an expired JWT", api("JWT expired", "PGRST301", 401), PLAIN_TEXTS.signIn],
    ["the double's expired token", api("Token expired", "token_expired", 401), PLAIN_TEXTS.signIn],
    ["row security", api('new row violates row-level security policy for table "sales"', "42501", 403), PLAIN_TEXTS.notAllowed],
    ["an object written out", new Error("[object Object]"), "fallback"],
    ["an object written out after a lead", new AppError("Error submitting sale: [object Object]", "DB_ERROR"), "fallback"],
    ["undefined written out", new Error("undefined"), "fallback"],
    ["undefined after a lead", "Failed to add supplier: undefined", "fallback"],
    ["an operating system's text", new Error("Connection refused (os error 111)"), "fallback"],
    ["a C++ failure", new Error("std::bad_alloc"), "fallback"],
    ["the server's sentence for a person", api("That phone number is already used by Ada.", "duplicate_phone", 409), "That phone number is already used by Ada."],
    ["the app's own sentence", new AppError("Choose a supplier first.", "VALIDATION_ERROR"), "Choose a supplier first."],
  ])("%s", (_l, error, want) => {
    expect(PlainError.own(error, "fallback")).toBe(want);
    expect(PlainError.say(error, "fallback")).toBe(want);
  });
});

// "What failed: why" is made in one place: the lead, then the cause only in words written for people.
// A cause without such words leaves the lead alone, and a screen says its own sentence for it.
describe("failedBecause", () => {
  it.each<[string, unknown, string, string]>([
    ["a database text", new Error("NOT NULL constraint failed: purchases.total_cost"), "Error adding purchase: A required detail is missing.", "Error adding purchase: A required detail is missing."],
    ["the server's sentence", new ApiError("The supplier was deleted.", "not_found", 404, null), "Error adding purchase: The supplier was deleted.", "Error adding purchase: The supplier was deleted."],
    ["a missing table", new Error("no such table: purchases"), "Error adding purchase.", "fallback"],
    ["a script fault", new TypeError("Cannot read properties of undefined (reading 'id')"), "Error adding purchase.", "fallback"],
    ["a thrown object", { reason: 1 }, "Error adding purchase.", "fallback"],
    ["the server failing", new ApiError("database down", "unknown_error", 500, null), "Error adding purchase.", "fallback"],
    ["the network", new TypeError("Failed to fetch"), "Error adding purchase.", PLAIN_TEXTS.offline],
    ["a stopped request", new DOMException("The operation was aborted.", "AbortError"), "Error adding purchase.", PLAIN_TEXTS.tooLong],
  ])("%s", (_l, cause, message, shown) => {
    const e = failedBecause("Error adding purchase: ", "DB_ERROR", cause);
    expect([e.message, e.code, e.cause, e instanceof AppError]).toEqual([message, "DB_ERROR", cause, true]);
    expect(PlainError.own(e, "fallback")).toBe(shown);
  });

  it("joins a lead that is a sentence already with a space", () => {
    expect(failedBecause("Couldn't reload the shops.", "DB_ERROR", new ApiError("Gone fishing", "x", 404, null)).message).toBe("Couldn't reload the shops. Gone fishing");
    expect(failedBecause("Couldn't reload the shops.", "DB_ERROR", new Error("no such table: shops")).message).toBe("Couldn't reload the shops.");
  });

  it("keeps what it wraps within reach of the guards that look for their marker", () => {
    const e = failedBecause("Error editing purchase", "DB_ERROR", new Error("bad JSON path: 'the purchase changed under the write'"));
    expect(failureMentions(e, "the purchase changed")).toBe(true);
    expect(failureMentions(new Error("other"), "the purchase changed")).toBe(false);
    expect(PlainError.isOffline(failedBecause("Couldn't load", "DB_ERROR", new TypeError("Failed to fetch")))).toBe(true);
  });
});

describe("PlainError.isOffline", () => {
  it.each<[unknown, boolean]>([
    [new TypeError("Failed to fetch"), true],
    [new TypeError("NetworkError when attempting to fetch resource."), true],
    [new RequestTimeoutError("idle", 30000), true],
    ["Failed to fetch", false], // only an error's message counts
    [new ApiError("Bad request", "bad_request", 400, null), false],
    [null, false],
  ])("%o → %s", (error, want) => {
    expect(PlainError.isOffline(error)).toBe(want);
  });
});

describe("ApiError", () => {
  it.each<[number, string, unknown, [string, string]]>([
    [423, "Locked", { error: { code: "pin_locked", message: "Too many tries" } }, ["Too many tries", "pin_locked"]],
    [500, "Internal Server Error", null, ["Internal Server Error", "unknown_error"]],
    [502, "", "not json", ["Request failed", "unknown_error"]],
  ])("reads status %i", (status, text, body, [message, code]) => {
    const e = ApiError.fromAnswer(status, text, body);
    expect([e.message, e.code, e.status, e.name]).toEqual([message, code, status, "ApiError"]);
  });

  it("hasStatus is structural", () => {
    expect(ApiError.hasStatus({ name: "ApiError", status: 401 }, 401)).toBe(true);
    expect(ApiError.hasStatus({ name: "Error", status: 401 }, 401)).toBe(false);
    expect(ApiError.hasStatus(new ApiError("m", "c", 403, null), 401)).toBe(false);
  });
});

describe("handleErrorsText", () => {
  it.each<[unknown, string]>([
    [new AppError("x", "SHOP_ID_REQUIRED"), "Some arguments are missing, please refresh the page and try again."],
    [new AppError("Please select a location", "NO_LOCATION_ID"), "Please select a location"],
    [new AppError("SQLITE_CONSTRAINT", "DB_ERROR"), "Something went wrong. Try again."],
  ])("%o", (error, want) => {
    expect(handleErrorsText(error)).toBe(want);
  });
});
