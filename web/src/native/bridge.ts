// The window shell's script bridge, typed once for every caller.
// Commands and events are declared here so that a misspelt name or argument fails to compile.

import type { SyncConflict, SyncStatus } from "../sync/syncStatus";

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type Params = Record<string, unknown>;
export type Row = Record<string, Json>;

export interface ExecOp {
  sql: string;
  params: Params;
}

export interface SyncConfig {
  apiBaseUrl: string;
  coreTables: string[];
  catalogTables: string[];
}

export interface Commands {
  query_local: { args: { sql: string; params: Params }; result: Row[] };
  execute_local: { args: { sql: string; params: Params }; result: { rowsAffected: number } };
  execute_local_transaction: { args: { ops: ExecOp[] }; result: null };
  db_use_user: { args: { userId: string }; result: boolean };
  hydrate_catalog: { args: Record<string, never>; result: null };
  sync_configure: { args: { config: SyncConfig }; result: null };
  sync_set_auth: { args: { accessToken: string | null; expiresAt: number | null }; result: null };
  sync_activate: { args: { shopId: string }; result: SyncStatus };
  sync_deactivate: { args: Record<string, never>; result: null };
  sync_status: { args: { shopId: string }; result: SyncStatus | null };
  sync_ingest: { args: { shopId: string; events: unknown[] }; result: null };
  sync_catch_up: { args: { shopId: string }; result: null };
  sync_resync: { args: { shopId: string }; result: null };
  sync_kick: { args: { shopId: string }; result: null };
  sync_list_conflicts: { args: { shopId: string }; result: SyncConflict[] };
  sync_resolve_conflict: { args: { shopId: string; id: number; keepMine: boolean }; result: null };
  start_oauth_server: { args: Record<string, never>; result: number };
  /** Prints a complete HTML document to PDF and opens it; the path opened (the HTML when no PDF could be made). */
  html_to_pdf: { args: { html: string }; result: string };
  /** The pixels (base64 of width × height × 4 bytes) as a WebP file, in base64. */
  encode_webp: { args: { width: number; height: number; quality: number; rgba: string }; result: string };
  /** Writes Base64 bytes as one file directly inside a scope folder; the file's full path. */
  "plugin:fs|write_file": { args: { path: string; baseDir?: "Download" | "Document" | "Temp"; data: string }; result: string };
  /** Hands an http(s), mailto or tel address to the desktop's default handler. */
  "plugin:opener|open_url": { args: { url: string }; result: null };
  "plugin:app|version": { args: Record<string, never>; result: string };
  /** The update endpoint's newer version, held natively under `rid`; null when there is none. */
  "plugin:updater|check": { args: Record<string, never>; result: { rid: number; version: string; currentVersion: string; date: string; body: string } | null };
  /** Downloads and verifies the held update; progress as "updater://download" events to this window. */
  "plugin:updater|download": { args: { rid: number }; result: null };
  /** Unpacks the downloaded update beside the running version, makes it current and restarts into it. */
  "plugin:updater|install": { args: { rid: number }; result: null };
  /** The shell's process restart; not granted to any window (an install restarts by itself). */
  "plugin:process|restart": { args: Record<string, never>; result: null };
  /** The first postal address the reverse-geocoding service gives for the point; "" when it has none. */
  reverse_geocode: { args: { lat: number; lng: number }; result: string };
}

export type CommandName = keyof Commands;

export interface EventMessage<T> {
  event: string;
  id: number;
  payload: T;
}

export interface NativeBridge {
  label: string;
  /** `automation` is true only in a start with the shell's automation flag (WebDriver tests). */
  config: { apiBase?: string; automation?: boolean } & Record<string, unknown>;
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, cb: (msg: EventMessage<unknown>) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<unknown>;
  emitTo(label: string, event: string, payload?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __BRENVIK__?: NativeBridge;
  }
}

let override: NativeBridge | null = null;

/** Tests put a bridge of their own in place of the shell's. */
export function setBridgeForTests(bridge: NativeBridge | null): void {
  override = bridge;
}

export function bridge(): NativeBridge | null {
  if (override) return override;
  if (typeof window !== "undefined" && window.__BRENVIK__) return window.__BRENVIK__;
  return null;
}

export function isDesktop(): boolean {
  return bridge() !== null;
}

export function invoke<K extends CommandName>(cmd: K, args: Commands[K]["args"]): Promise<Commands[K]["result"]> {
  const b = bridge();
  if (!b) return Promise.reject(new Error(`native command ${cmd} needs the desktop shell`));
  return b.invoke(cmd, args) as Promise<Commands[K]["result"]>;
}

export async function listen<T>(event: string, cb: (payload: T) => void): Promise<() => void> {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, (msg) => cb(msg.payload as T));
}

/** The running program's version as the desktop shell answers it; empty in a plain browser or when the shell cannot say. */
export async function programVersion(): Promise<string> {
  if (!isDesktop()) return "";
  try {
    const version = await invoke("plugin:app|version", {});
    return typeof version === "string" ? version : "";
  } catch {
    return "";
  }
}

/** The backend's API base address, handed to the pages by the shell from its environment. */
export function apiBase(): string {
  const b = bridge();
  const fromShell = b?.config?.apiBase;
  if (typeof fromShell === "string" && fromShell !== "") return fromShell;
  return "http://127.0.0.1:8787";
}
