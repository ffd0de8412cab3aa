// What a toast says for a failure of these screens: the sentence this code composed (an AppError's
// message, which already carries its context), else the shared plain sentence.
import { AppError, PlainError, handleErrorsText } from "../api/errors";

export function failureText(e: unknown): string {
  if (e instanceof AppError && e.code !== "SHOP_ID_REQUIRED") return PlainError.own(e);
  return handleErrorsText(e);
}
