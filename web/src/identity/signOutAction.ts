import { UnsentActions } from "../sync/unsentActions";
import { signOut } from "./session";

/** Sign-out as the header offers it: unsent changes are sent (or the person agrees to leave them) first. */
export async function signOutWithCheck(): Promise<boolean> {
  if (!(await UnsentActions.confirmSignOut())) return false;
  await signOut();
  return true;
}
