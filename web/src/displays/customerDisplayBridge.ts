// The native side of the second screen: its window commands and the events between the two windows.
// Outside the desktop window every call answers as if there were no window and no screens.
import { bridge } from "../native/bridge";
import {
  CUSTOMER_DISPLAY_EVENTS,
  CUSTOMER_DISPLAY_WINDOW,
  type CustomerScreenSnapshot,
  type DisplayScreen,
  type DisplayStatus,
} from "./customerDisplayTypes";

const CLOSED: DisplayStatus = { open: false, screenId: null };

export const CustomerDisplayBridge = {
  async screens(): Promise<DisplayScreen[]> {
    const b = bridge();
    if (!b) return [];
    return (await b.invoke("customer_display_screens", {})) as DisplayScreen[];
  },
  async sync(enabled: boolean, screen: string | null): Promise<DisplayStatus> {
    const b = bridge();
    if (!b) return { ...CLOSED };
    const r = (await b.invoke("customer_display_sync", { enabled, screen })) as Partial<DisplayStatus> | null;
    return { open: r?.open === true, screenId: r?.open === true && typeof r.screenId === "string" ? r.screenId : null };
  },
  /** To the customer-display window only. */
  async emitSnapshot(snapshot: CustomerScreenSnapshot): Promise<void> {
    const b = bridge();
    if (!b) return;
    await b.emitTo(CUSTOMER_DISPLAY_WINDOW, CUSTOMER_DISPLAY_EVENTS.snapshot, snapshot);
  },
  /** The display page's requests for a full snapshot, from any window. */
  async onReady(cb: () => void): Promise<() => void> {
    const b = bridge();
    if (!b) return () => {};
    return b.listen(CUSTOMER_DISPLAY_EVENTS.ready, () => cb());
  },
};
