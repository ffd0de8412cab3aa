// Sends the snapshot to the customer-display window: at most one send per 60 ms, 60 ms after the
// first change, and none when the text equals the last one sent. Page thread only; the single
// pending timer is the only guard.
import { log } from "../log";
import { CustomerDisplayBridge } from "./customerDisplayBridge";
import { buildSnapshot, LatestLine } from "./customerDisplaySnapshot";
import { snapshotInput } from "./customerDisplayInputs";
import { useCustomerDisplayStore } from "./customerDisplayStore";
import { CUSTOMER_DISPLAY_TIMING, type CustomerScreenSnapshot } from "./customerDisplayTypes";

export interface SenderDeps {
  isOpen(): boolean;
  build(): CustomerScreenSnapshot;
  emit(snapshot: CustomerScreenSnapshot): Promise<void>;
  delayMs?: number;
}

export interface CustomerDisplaySenderApi {
  schedule(): void;
  send(force: boolean): void;
  cancel(): void;
}

export function createCustomerDisplaySender(deps: SenderDeps): CustomerDisplaySenderApi {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastSent: string | null = null;
  const api: CustomerDisplaySenderApi = {
    schedule() {
      if (timer) return;
      timer = setTimeout(() => {
        timer = null;
        api.send(false);
      }, deps.delayMs ?? CUSTOMER_DISPLAY_TIMING.sendDelayMs);
    },
    send(force) {
      if (!deps.isOpen()) {
        lastSent = null;
        return;
      }
      let snapshot: CustomerScreenSnapshot;
      try {
        snapshot = deps.build();
      } catch (e) {
        log.error("CustomerDisplaySender.send", e);
        return;
      }
      const text = JSON.stringify(snapshot);
      if (!force && text === lastSent) return;
      lastSent = text;
      deps.emit(snapshot).catch((e) => {
        // The next change goes out in full.
        lastSent = null;
        log.error("CustomerDisplaySender.send", e);
      });
    },
    cancel() {
      if (timer) clearTimeout(timer);
      timer = null;
      lastSent = null;
    },
  };
  return api;
}

const latest = new LatestLine();

export const CustomerDisplaySender = createCustomerDisplaySender({
  isOpen: () => useCustomerDisplayStore.getState().status.open,
  build: () => buildSnapshot(snapshotInput(), latest),
  emit: (s) => CustomerDisplayBridge.emitSnapshot(s),
});
