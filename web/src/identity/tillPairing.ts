// Pairing on the till: a fresh key, a code from the backend, then signed claims every 3 s until the
// owner's side approves it. Page thread only; one pairing runs at a time, and claims never overlap
// (each schedules the next only after its answer).
import { create } from "zustand";
import { TillsApi } from "../api/endpoints";
import { ApiError, PlainError } from "../api/errors";
import { asTillLogin, asTillSession } from "./tillRecord";
import { TILL_CLAIM_EVERY_MS, TILL_COPY, TillMessages } from "./tillRules";
import { TillLogin, type TillLoginApi } from "./tillLogin";

export type TillPairingStatus = "idle" | "starting" | "waiting" | "paired" | "expired" | "error";

export interface TillPairingState {
  status: TillPairingStatus;
  pairingId: string | null;
  code: string | null;
  /** ISO time. */
  expiresAt: string | null;
  error: string | null;
}

const IDLE: TillPairingState = { status: "idle", pairingId: null, code: null, expiresAt: null, error: null };

export const useTillPairingStore = create<TillPairingState>(() => ({ ...IDLE }));

export interface TillPairingDeps {
  api: {
    start(publicKey: string, platform: string): Promise<unknown>;
    claim(pairingId: string, ts: number, signature: string): Promise<unknown>;
  };
  login: TillLoginApi;
  now(): number;
  after(ms: number, run: () => void): () => void;
}

const DEFAULT_DEPS: TillPairingDeps = {
  api: { start: (k, p) => TillsApi.start(k, p), claim: (id, ts, sig) => TillsApi.claim(id, ts, sig) },
  login: TillLogin,
  now: () => Date.now(),
  after(ms, run) {
    const t = setTimeout(run, ms);
    return () => clearTimeout(t);
  },
};

const str = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

const codeOf = (error: unknown): string => ApiError.codeOf(error) ?? "";

export function createTillPairing(deps: TillPairingDeps = DEFAULT_DEPS) {
  const set = (s: Partial<TillPairingState>) => useTillPairingStore.setState(s);
  let attempt = 0;
  let cancelTimer: (() => void) | null = null;
  let onPaired: (() => void) | null = null;
  /** The attempt whose start is running; a stop lets a new start begin at once. */
  let starting: number | null = null;

  function cancel(): void {
    cancelTimer?.();
    cancelTimer = null;
  }

  function schedule(mine: number): void {
    cancel();
    cancelTimer = deps.after(TILL_CLAIM_EVERY_MS, () => {
      cancelTimer = null;
      if (mine === attempt) void claimOnce(mine);
    });
  }

  async function claimOnce(mine: number): Promise<void> {
    const s = useTillPairingStore.getState();
    const key = deps.login.key();
    if (s.status !== "waiting" || !s.pairingId || !key) return;
    const pairingId = s.pairingId;
    if (s.expiresAt !== null && Date.parse(s.expiresAt) < deps.now()) {
      set({ status: "expired", error: TILL_COPY.expired });
      return;
    }
    const stale = () => mine !== attempt || useTillPairingStore.getState().pairingId !== pairingId;
    try {
      const ts = deps.now();
      const signature = await key.sign(TillMessages.claim(pairingId, ts));
      const answer = (await deps.api.claim(pairingId, ts, signature)) as Record<string, unknown> | null;
      if (stale()) return;
      const login = answer?.status === "paired" ? asTillLogin(answer.login) : null;
      const session = answer?.status === "paired" ? asTillSession(answer.session) : null;
      if (!login || !session) return schedule(mine);
      cancel();
      await deps.login.save(login, session);
      if (stale()) return;
      set({ status: "paired", error: null });
      const cb = onPaired;
      onPaired = null;
      cb?.();
    } catch (error) {
      if (stale()) return;
      const code = codeOf(error);
      if (code === "pairing_expired" || code === "pairing_invalid") set({ status: "expired", error: TILL_COPY.expired });
      else if (code === "bad_signature") set({ status: "error", error: PlainError.say(error, TILL_COPY.failed) });
      else schedule(mine);
    }
  }

  return {
    /** Asks for a code with a fresh key and waits for approval; `paired` runs once when it comes. */
    async start(platform: string, paired?: () => void): Promise<void> {
      const key = deps.login.key();
      if (!key || starting !== null) return;
      cancel();
      const mine = ++attempt;
      starting = mine;
      onPaired = paired ?? null;
      set({ ...IDLE, status: "starting" });
      try {
        // Every pairing gets a key of its own.
        await key.reset();
        const answer = (await deps.api.start(await key.publicKey(), platform)) as Record<string, unknown> | null;
        if (mine !== attempt) return;
        const pairingId = str(answer?.pairingId);
        const code = str(answer?.code);
        if (!pairingId || !code) return set({ status: "error", error: TILL_COPY.failed });
        set({ status: "waiting", pairingId, code, expiresAt: str(answer?.expiresAt), error: null });
        schedule(mine);
      } catch (error) {
        if (mine !== attempt) return;
        set({ status: "error", error: PlainError.isOffline(error) ? TILL_COPY.offline : PlainError.say(error, TILL_COPY.failed) });
      } finally {
        if (starting === mine) starting = null;
      }
    },

    stop(): void {
      attempt += 1;
      starting = null;
      cancel();
      onPaired = null;
      set({ ...IDLE });
    },
  };
}

export type TillPairingApi = ReturnType<typeof createTillPairing>;

export const TillPairing: TillPairingApi = createTillPairing();
