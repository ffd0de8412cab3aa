// How the expense repositories turn a failure into what they throw: the failures the screens speak to
// (a refused right, a missing row, an account short of money, a taken name) pass on unchanged; anything
// else becomes "<what failed>: <its message>" with code DB_ERROR, the failure kept as its cause.
import { ApiError, AppError, failedBecause } from "../api/errors";
import { log } from "../log";

const PASSED_ON = new Set(["NO_PERMISSIONS", "NOT_FOUND", "INSUFFICIENT_BALANCE", "DUPLICATE_NAME", "VALIDATION_ERROR", "API_ERROR"]);

export function expenseFailure(where: string, prefix: string, e: unknown): AppError {
  if (e instanceof AppError && PASSED_ON.has(e.code)) return e;
  log.error(`[${where}]`, e);
  return failedBecause(prefix, "DB_ERROR", e);
}

/** A REST failure whose server code is one the screens speak to, as the same AppError the desktop throws. */
export function fromServer(e: unknown): unknown {
  const code = ApiError.codeOf(e);
  const message = (e as Error).message;
  if (code === "not_found") return new AppError(message, "NOT_FOUND", e);
  if (code === "insufficient_balance") return new AppError(message, "INSUFFICIENT_BALANCE", e);
  if (code === "duplicate_name") return new AppError(message, "DUPLICATE_NAME", e);
  if (code === "forbidden") return new AppError(message, "NO_PERMISSIONS", e);
  return e;
}
