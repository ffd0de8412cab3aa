// The terms gate's state: the status while documents wait for agreement, asked for at once and every
// half hour; agreeing sends the waiting documents' versions. Page thread only.
import { useEffect } from "react";
import { create } from "zustand";
import { ApiError } from "../api/errors";
import { LegalApi } from "../api/endpoints";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { registerAccountReset } from "../state/resets";
import { LEGAL_ERRORS, LEGAL_RECHECK_MS, LEGAL_TEXTS, LegalRules, legalStatusOf, type LegalStatus } from "./legalRules";

export interface LegalGateState {
  /** The last status that asked for agreement; null when nothing waits. */
  overview: LegalStatus | null;
  /** True while documents wait for agreement: the shop chooser and switcher stay closed meanwhile. */
  pending: boolean;
  busy: boolean;
  error: string | null;
}

const initial = (): LegalGateState => ({ overview: null, pending: false, busy: false, error: null });

export const useLegalGateStore = create<LegalGateState>(() => initial());
registerAccountReset(() => useLegalGateStore.setState(initial()));

function hold(status: LegalStatus | null): void {
  const waiting = status && status.needsAcceptance ? status : null;
  useLegalGateStore.setState({ overview: waiting, pending: LegalRules.pending(waiting).length > 0 });
}

export const LegalGateActions = {
  async recheck(app: string): Promise<void> {
    try {
      const status = legalStatusOf(await LegalApi.status(app));
      if (status?.needsAcceptance) hold(status);
      else hold(null);
    } catch (e) {
      log.warn("LegalGate.recheck", e);
    }
  },

  async accept(app: string): Promise<void> {
    const s = useLegalGateStore.getState();
    const docs = LegalRules.pending(s.overview);
    if (s.busy || docs.length === 0) return;
    useLegalGateStore.setState({ busy: true, error: null });
    try {
      const answer = await LegalApi.accept(
        app,
        LegalRules.context(docs),
        docs.map((d) => ({ type: d.type, version: d.version })),
        useShopStore.getState().shopId,
      );
      hold(legalStatusOf(answer));
    } catch (e) {
      if (ApiError.codeOf(e) === LEGAL_ERRORS.versionChanged) {
        useLegalGateStore.setState({ error: LEGAL_TEXTS.versionChanged });
        await LegalGateActions.recheck(app);
      } else {
        log.error("LegalGate.accept", e);
        useLegalGateStore.setState({ error: LEGAL_TEXTS.saveFailed });
      }
    } finally {
      useLegalGateStore.setState({ busy: false });
    }
  },
};

/** Asks for the terms while `enabled`, at once and every half hour; the state is the store's. */
export function useLegalGate(app: string, enabled: boolean): LegalGateState & { isFirstTime: boolean } {
  useEffect(() => {
    if (!enabled) {
      hold(null);
      return;
    }
    void LegalGateActions.recheck(app);
    const timer = setInterval(() => void LegalGateActions.recheck(app), LEGAL_RECHECK_MS);
    return () => clearInterval(timer);
  }, [app, enabled]);
  const state = useLegalGateStore();
  return { ...state, isFirstTime: LegalRules.isFirstTime(LegalRules.pending(state.overview)) };
}
