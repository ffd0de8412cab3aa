// What the REST client's refusals say about access: the open shop gone, or the account being deleted.
import { ApiError } from "../api/errors";
import { TillDevice } from "../identity/tillDevice";
import { AccessActions } from "./accessActions";
import { RestoreActions } from "./restoreActions";

export function noteAccessRefusal(error: unknown, path: string): void {
  // A paired till is no person's: its own lost-till screen answers a removal.
  if (TillDevice.isTill()) return;
  const code = ApiError.codeOf(error);
  if (code === "account_pending_deletion") void RestoreActions.notePendingAccount();
  AccessActions.fromApiError(code, path);
}
