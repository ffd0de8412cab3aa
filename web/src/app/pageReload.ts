// A reload of the page that is already decided (after a new shop is made): from then on, screens
// that would ask the person something hold back, since the page with their answer is about to go.
import { create } from "zustand";

export const usePageReload = create<{ due: boolean }>(() => ({ due: false }));

export const PageReload = {
  /** The page will load again shortly; nothing on it should wait for an answer now. */
  markDue(): void {
    usePageReload.setState({ due: true });
  },
  /** The reload will not happen after all (the step before it failed): the page asks again. */
  cancel(): void {
    usePageReload.setState({ due: false });
  },
};
