import { create } from "zustand";
import { registerAccountReset } from "./resets";
import type { SessionRecord } from "../identity/tokenStore";

export interface AuthState {
  /** The sign-in state has been read from storage. */
  authLoaded: boolean;
  /** The boot has installed the schema and opened the database for writes. */
  syncLoaded: boolean;
  splashMessage: string | null;
  /** An account session or a till session exists. */
  hasSession: boolean;
  /** The signed-in person's session; set only through the identity module's setSession. */
  session: SessionRecord | null;
  /** Whose database the native core has open, once the sync lifecycle has checked it; null before. */
  databaseUserId: string | null;
  setSplashMessage(message: string | null): void;
  setSyncLoaded(loaded: boolean): void;
  setAuthLoaded(loaded: boolean): void;
}

export const useAuthStore = create<AuthState>((set) => ({
  authLoaded: false,
  syncLoaded: false,
  splashMessage: null,
  hasSession: false,
  session: null,
  databaseUserId: null,
  setSplashMessage: (splashMessage) => set({ splashMessage }),
  setSyncLoaded: (syncLoaded) => set({ syncLoaded }),
  setAuthLoaded: (authLoaded) => set({ authLoaded }),
}));

registerAccountReset(() => useAuthStore.setState({ hasSession: false, session: null }));
