import { apiBase, invoke } from "../native/bridge";
import { useAuthStore } from "../state/auth";
import { SERVER_SYNC_TABLES, SYNC_CATALOG_TABLES, SYNC_CORE_TABLES } from "../sync/tables";
import { ALWAYS_ONLINE, LocalStore } from "../sync/localStore";
import { log } from "../log";
import { HostDbAdapter } from "./host";
import { SQLite } from "./registry";
import { initTables } from "./schema/initTables";
import { useBootStore } from "./bootState";
import { PlainError } from "../api/errors";

export interface Profile {
  coreTables: string[];
  catalogTables: string[];
}

let profile: Profile = { coreTables: [...SYNC_CORE_TABLES], catalogTables: [...SYNC_CATALOG_TABLES] };

/** The two table lists handed to the sync engine. */
export const SyncProfile = {
  get: (): Profile => profile,
  set: (p: Profile): void => {
    profile = p;
  },
};

let accessTokenGetter: () => Promise<string | null> = () => Promise.resolve(null);

/** The REST client registers where the current access token comes from. */
export function setAccessTokenGetter(getter: () => Promise<string | null>): void {
  accessTokenGetter = getter;
}

async function runBoot(): Promise<void> {
  const auth = useAuthStore.getState();
  try {
    log.info("Creating tables...");
    auth.setSplashMessage("Preparing Brenvik…");
    await invoke("hydrate_catalog", {});
    auth.setSplashMessage("Setting up local database…");
    await initTables();
    auth.setSplashMessage(null);
  } catch (e) {
    auth.setSplashMessage(null);
    log.error("Error initializing tables:", e);
    throw e;
  }

  const { coreTables, catalogTables } = SyncProfile.get();
  await invoke("sync_configure", { config: { apiBaseUrl: apiBase(), coreTables, catalogTables } });

  // Rows of tables the server no longer takes would wait in the outbox for ever.
  const adapter = new HostDbAdapter();
  const marks = SERVER_SYNC_TABLES.map(() => "?").join(", ");
  await adapter.execute(`DELETE FROM sync_outbox WHERE status != 'synced' AND table_name NOT IN (${marks})`, [
    ...SERVER_SYNC_TABLES,
  ]);

  SQLite.setLocalStore(
    new LocalStore({
      db: adapter,
      network: ALWAYS_ONLINE,
      apiBaseUrl: apiBase(),
      getAccessToken: () => accessTokenGetter(),
      serverTables: SERVER_SYNC_TABLES,
    }),
  );
  useAuthStore.getState().setSyncLoaded(true);
}

let running: Promise<void> | null = null;

/** Once per page load; a failed boot is forgotten so that the next call tries again. */
export const LocalDbBoot = {
  ensure(): Promise<void> {
    if (!running) {
      useBootStore.setState({ failure: null });
      const p = runBoot();
      running = p;
      p.catch((e: unknown) => {
        if (running === p) running = null;
        useBootStore.setState({ failure: PlainError.own(e) });
      });
    }
    return running;
  },
  resetForTests(): void {
    running = null;
    useBootStore.setState({ failure: null });
  },
};
