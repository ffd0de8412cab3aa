// The till's start: the key and the record loaded once per page, and the ways in and out of being a
// till. Page thread only.
import { Storage } from "../db/storage";
import { isDesktop } from "../native/bridge";
import { log } from "../log";
import { forgetStoredSession } from "./session";
import { createTillKey, memoryTillKeyVault, type TillKeyVault } from "./tillKey";
import { indexedDbTillKeyVault } from "./tillKeyVault";
import { TillLogin } from "./tillLogin";
import type { TillRecord } from "./tillRecord";
import { TILL_PLATFORM } from "./tillRules";

function defaultVault(): TillKeyVault {
  if (typeof indexedDB !== "undefined") return indexedDbTillKeyVault();
  // Without an indexed database the key lasts only as long as the page.
  log.warn("No indexed database here: the till's key will not survive a restart");
  return memoryTillKeyVault();
}

let first: Promise<TillRecord | null> | null = null;

/** Where the page goes; replaced in tests. */
export const TillNavigation = {
  replace: (path: string): void => window.location.replace(path),
  reload: (): void => window.location.reload(),
};

export const TillBoot = {
  /** Configures the till's login once and loads its record; later calls share the first load. */
  load(vault: TillKeyVault | null = null): Promise<TillRecord | null> {
    if (!first) {
      TillLogin.configure(createTillKey(vault ?? defaultVault()), Storage);
      first = TillLogin.load().catch((e) => {
        log.error("Loading the till's record failed", e);
        return null;
      });
    }
    return first;
  },

  platform: (): string => (isDesktop() ? TILL_PLATFORM : "web"),

  /** After pairing: the person's tokens go, and the page starts again as the till. */
  async enter(): Promise<void> {
    await forgetStoredSession();
    TillNavigation.replace("/");
  },

  /** No longer a till: the record and the key pair go; `keepDatabase` hands the database to the next pairing. */
  leave: (keepDatabase = false): Promise<void> => TillLogin.forget(keepDatabase),

  /** The user id under which the till's own database is opened, while paired. */
  fileId: (): string | null => TillLogin.fileId(),

  /** Back to a page that has loaded nothing; tests only. */
  resetForTests(): void {
    first = null;
  },
};
