// The owner's side of pairing: the "Add a till" form, sent with the code the till shows. Page
// thread only; the holder is reset on sign-out.
import { create } from "zustand";
import { TillsApi } from "../api/endpoints";
import { PlainError } from "../api/errors";
import { registerStoreReset } from "../state/resets";
import { TILL_COPY, TillRules } from "./tillRules";

export const ADD_TILL_FAILED = "Couldn't add the till. Try again.";

export interface AddedTill {
  name: string;
  [more: string]: unknown;
}

export interface AddTillState {
  isOpen: boolean;
  /** The location the dialog was opened from. */
  here: string | null;
  code: string;
  name: string;
  locationId: string | null;
  isSaving: boolean;
  error: string | null;
  added: AddedTill | null;
}

const CLOSED: AddTillState = { isOpen: false, here: null, code: "", name: "", locationId: null, isSaving: false, error: null, added: null };

export const useAddTillStore = create<AddTillState>(() => ({ ...CLOSED }));
registerStoreReset(() => useAddTillStore.setState({ ...CLOSED }));

export interface AddTillDeps {
  pair(shopId: string, body: { code: string; name: string; locationId: string }): Promise<unknown>;
}

export function createAddTill(deps: AddTillDeps = { pair: (shopId, body) => TillsApi.pair(shopId, body) }) {
  const set = (s: Partial<AddTillState>) => useAddTillStore.setState(s);
  return {
    /** Opens a fresh form; the shop's only location is picked for the person, else `here`. */
    open(here: string | null, locationIds: readonly string[] = []): void {
      const locationId = locationIds.length === 1 ? locationIds[0]! : here;
      set({ ...CLOSED, isOpen: true, here, locationId });
    },
    setCode: (text: string) => set({ code: TillRules.cleanCode(text), error: null }),
    setName: (name: string) => set({ name, error: null }),
    setLocation: (locationId: string) => set({ locationId, error: null }),
    async submit(shopId: string): Promise<void> {
      const s = useAddTillStore.getState();
      if (s.isSaving) return;
      const problem = TillRules.problem(s);
      if (problem) return set({ error: TILL_COPY[problem] });
      set({ isSaving: true, error: null });
      try {
        const answer = (await deps.pair(shopId, { code: s.code, name: s.name.trim(), locationId: s.locationId! })) as Record<string, unknown> | null;
        const name = typeof answer?.name === "string" ? answer.name : s.name.trim();
        set({ isSaving: false, added: { ...(answer ?? {}), name } });
      } catch (error) {
        set({ isSaving: false, error: PlainError.say(error, ADD_TILL_FAILED) });
      }
    },
    close: () => set({ ...CLOSED }),
  };
}

export const AddTill = createAddTill();

/** The sentence under "Till added". */
export const addedText = (name: string): string => `${name} opens on its own in a few seconds. Staff sign in on it with their PIN.`;
