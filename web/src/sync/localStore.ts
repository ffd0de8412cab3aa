import type { HostDbAdapter } from "../db/host";

export interface NetworkStatus {
  isOnline(): boolean;
  onOnline(cb: () => void): () => void;
  onOffline(cb: () => void): () => void;
}

export interface LocalStoreOptions {
  db: HostDbAdapter;
  network: NetworkStatus;
  apiBaseUrl: string;
  getAccessToken: () => Promise<string | null>;
  /** Without a server set every table counts as a server table. */
  serverTables?: readonly string[];
}

/**
 * The one write path for shop data. The boot builds it once the schema is in place and hands it
 * to the registry; until then no page can write.
 */
export class LocalStore {
  readonly db: HostDbAdapter;
  readonly network: NetworkStatus;
  readonly apiBaseUrl: string;
  readonly getAccessToken: () => Promise<string | null>;
  private readonly serverTables: ReadonlySet<string> | null;

  constructor(options: LocalStoreOptions) {
    this.db = options.db;
    this.network = options.network;
    this.apiBaseUrl = options.apiBaseUrl;
    this.getAccessToken = options.getAccessToken;
    this.serverTables = options.serverTables ? new Set(options.serverTables) : null;
  }

  isServerTable(table: string): boolean {
    return this.serverTables === null || this.serverTables.has(table);
  }
}

/** The till's network is always reported as online: the sync engine decides when it is not. */
export const ALWAYS_ONLINE: NetworkStatus = {
  isOnline: () => true,
  onOnline: () => () => {},
  onOffline: () => () => {},
};
