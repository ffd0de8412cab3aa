// A page script that fails to load after an update reloads the window, at most once per cooldown,
// so that a stale page picks up the new build instead of breaking.

export const CHUNK_RELOAD_KEY = "brenvik.chunk-reload-at";
export const CHUNK_RELOAD_COOLDOWN_MS = 30_000;

const PATTERNS = [
  /ChunkLoadError/i,
  /Failed to fetch dynamically imported module/i,
  /Importing a module script failed/i,
  /Loading (CSS )?chunk [A-Za-z0-9_-]+ failed/i,
];

export function isChunkError(error: unknown): boolean {
  if (error == null) return false;
  if (typeof error === "string") return PATTERNS.some((p) => p.test(error));
  if (typeof error === "object") {
    const name = String((error as { name?: unknown }).name ?? "");
    const message = String((error as { message?: unknown }).message ?? "");
    if (name === "ChunkLoadError") return true;
    const text = `${name} ${message}`;
    return PATTERNS.some((p) => p.test(text));
  }
  return false;
}

export interface ReloadEnv {
  now(): number;
  session(): Pick<Storage, "getItem" | "setItem"> | null;
  reload(): void;
}

const browserEnv: ReloadEnv = {
  now: () => Date.now(),
  session: () => {
    try {
      return window.sessionStorage;
    } catch {
      return null;
    }
  },
  reload: () => window.location.reload(),
};

export function createChunkReload(env: ReloadEnv = browserEnv) {
  const canAutoReload = (): boolean => {
    try {
      const s = env.session();
      if (!s) return true;
      const last = Number(s.getItem(CHUNK_RELOAD_KEY));
      if (!Number.isFinite(last) || last <= 0) return true;
      return env.now() - last >= CHUNK_RELOAD_COOLDOWN_MS;
    } catch {
      return true;
    }
  };
  const reload = (): void => env.reload();
  const reloadOnce = (): boolean => {
    if (!canAutoReload()) return false;
    try {
      env.session()?.setItem(CHUNK_RELOAD_KEY, String(env.now()));
    } catch {
      // Without session storage the reload still happens; the cooldown cannot be kept.
    }
    reload();
    return true;
  };
  return { isChunkError, canAutoReload, reloadOnce, reload };
}

export const ChunkReload = createChunkReload();
