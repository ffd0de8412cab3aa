import { create } from "zustand";

export type AppUpdaterPhase = "idle" | "downloading" | "ready" | "installing" | "error";

export interface AppUpdaterState {
  phase: AppUpdaterPhase;
  updateVersion: string | null;
  isVisible: boolean;
  /** Percent, 0 to 100. */
  downloadProgress: number;
  /** Total bytes when the download announced them. */
  downloadTotal: number | null;
  downloadError: string | null;
}

export const APP_UPDATER_STORE_INITIAL_STATE: AppUpdaterState = {
  phase: "idle",
  updateVersion: null,
  isVisible: false,
  downloadProgress: 0,
  downloadTotal: null,
  downloadError: null,
};

/** The update card's state, for the window's life: a sign-out keeps a downloaded update ready. */
export const useAppUpdaterStore = create<AppUpdaterState>(() => ({ ...APP_UPDATER_STORE_INITIAL_STATE }));
