// What the sync lifecycle needs of a paired till: whose database and which token. Page thread only.
import { TillBoot } from "./tillBoot";
import { TillLogin } from "./tillLogin";

/** The till's database file id as the sync session's user id, or null when not paired. */
export function tillSyncSession(): { userId: string } | null {
  const fileId = TillBoot.fileId();
  return fileId ? { userId: fileId } : null;
}

/** The till's access token (refreshed when a minute or less is left) and its expiry. */
export async function tillSyncAuth(): Promise<{ accessToken: string | null; expiresAt: number | null } | null> {
  if (!TillLogin.isPaired()) return null;
  const accessToken = await TillLogin.accessToken();
  return { accessToken, expiresAt: TillLogin.expiresAtMs() };
}
