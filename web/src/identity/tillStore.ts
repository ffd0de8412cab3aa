// The paired till's state as screens read it. Page thread only; `TillLogin` is its one writer.
import { create } from "zustand";

export type TillLostReason = "removed" | "clock" | "key";
export type TillRetryState = "idle" | "busy" | "refused" | "offline";

/** The till's session: what the backend said about the device when it was paired. */
export interface TillSession {
  deviceId: string;
  shopId: string;
  locationId: string | null;
  /** Sent as the device token header for this shop. */
  deviceToken: string;
  /** Shown on the lost-till screen. */
  deviceName: string;
  /** Whatever else the backend sent is kept as it came. */
  [more: string]: unknown;
}

export interface TillState {
  loaded: boolean;
  session: TillSession | null;
  lost: TillLostReason | null;
  retry: TillRetryState;
}

export const useTillStore = create<TillState>(() => ({ loaded: false, session: null, lost: null, retry: "idle" }));
