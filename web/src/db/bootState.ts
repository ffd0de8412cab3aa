// Whether the page's boot has failed, for the start screen. Page thread only.
import { create } from "zustand";

export interface BootState {
  /** The last boot's failure text; null while it runs or once it has succeeded. */
  failure: string | null;
}

export const useBootStore = create<BootState>(() => ({ failure: null }));
