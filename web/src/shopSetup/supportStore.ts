// The support form: its topic and message, one send at a time. A sent message resets the form.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { isDesktop, programVersion } from "../native/bridge";
import { registerStoreReset } from "../state/resets";
import { messageProblem, SUPPORT_COPY, type SupportTopic } from "./supportRules";

export interface SupportState {
  open: boolean;
  topic: SupportTopic;
  message: string;
  isSending: boolean;
}

const initial = (): SupportState => ({ open: false, topic: "problem", message: "", isSending: false });

export const useSupportStore = create<SupportState>(() => initial());
registerStoreReset(() => useSupportStore.setState(initial()));

const get = () => useSupportStore.getState();
const set = (p: Partial<SupportState>) => useSupportStore.setState(p);

export type SendResult = { ok: true } | { ok: false; error: string };

export const SupportActions = {
  open: () => set({ open: true }),
  /** Opens the form for a shop; without one nothing opens and the refusal's text is returned. */
  openFor(shopId: string | null): string | null {
    if (!shopId) return SUPPORT_COPY.noShop;
    set({ open: true });
    return null;
  },
  close: () => set({ open: false }),
  setTopic: (topic: SupportTopic) => set({ topic }),
  setMessage: (message: string) => set({ message }),

  async send(shopId: string | null): Promise<SendResult> {
    if (!shopId) return { ok: false, error: SUPPORT_COPY.noShop };
    const problem = messageProblem(get().message);
    if (problem) return { ok: false, error: problem };
    if (get().isSending) return { ok: false, error: "" };
    set({ isSending: true });
    try {
      const body = { topic: get().topic, message: get().message.trim(), platform: isDesktop() ? "desktop" : "web", app_version: await programVersion() };
      await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/support/tickets`, { method: "POST", body });
      set({ ...initial(), open: get().open });
      return { ok: true };
    } catch (e) {
      return { ok: false, error: ApiError.hasStatus(e, 429) ? SUPPORT_COPY.tooMany : SUPPORT_COPY.failed };
    } finally {
      set({ isSending: false });
    }
  },
};
