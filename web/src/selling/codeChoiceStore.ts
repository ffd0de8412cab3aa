// A scanned code that several products hold, waiting for the person to choose which one they have.
// One at a time: a screen shows the chooser while its kind's choice is up, and a new shared scan
// replaces an unanswered one.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import type { CodeChoice } from "./cartProductsRepo";
import type { CartKind } from "./cartTypes";

export interface PendingCodeChoice {
  /** Which cart the chosen product joins. */
  kind: CartKind;
  code: string;
  choices: CodeChoice[];
}

interface CodeChoiceState {
  pending: PendingCodeChoice | null;
}

export const useCodeChoiceStore = create<CodeChoiceState>(() => ({ pending: null }));
registerStoreReset(() => useCodeChoiceStore.setState({ pending: null }));

export const CodeChoices = {
  ask(pending: PendingCodeChoice): void {
    useCodeChoiceStore.setState({ pending });
  },
  close(): void {
    useCodeChoiceStore.setState({ pending: null });
  },
};
