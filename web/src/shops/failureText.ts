// What a toast says for a failure of these screens: the sentence this code composed (an AppError's
// message, which already carries its context), else the shared plain sentence.
import { AppError, handleErrorsText, isProgramFault } from "../api/errors";

export function failureText(e: unknown): string {
  if (e instanceof AppError && !isProgramFault(e) && e.message.trim() !== "") return e.message;
  return handleErrorsText(e);
}
