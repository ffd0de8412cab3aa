// What the categories and brands screens say when an operation fails, by the error's code.
import { AppError, PlainError } from "../api/errors";

export function failureText(e: unknown): string {
  const code = e instanceof AppError ? e.code : null;
  const plain = e instanceof Error ? PlainError.words(e) : null;
  if (code === "DB_ERROR") return plain ?? "Something went wrong, please refresh this page and try again";
  if (code === "SHOP_ID_REQUIRED") return "We couldn't find your shop, please reload the page";
  return plain ?? "Something went wrong. Try again.";
}
