// The pole display's native commands as the page uses them. Writes are fire-and-forget: a failure
// reaches only the development log, because the till must not stop for a display. Only the settings
// page's test passes its failure on. Page thread only.
import { bridge } from "../native/bridge";
import { log } from "../log";
import { useProductSelectorStore } from "../selling/cartStore";
import { profileOf, type PoleDisplayConfig, type PoleDisplayProfile } from "./poleDisplayConfig";
import { PoleDisplayFormatters } from "./poleDisplayFormatters";
import { usePoleDisplayStore } from "./poleDisplayStore";

/** One entry of `list_serial_ports`: `name` goes back as the profile's port, `label` is shown. */
export interface PortListEntry {
  name: string;
  label: string;
}

interface PoleCommands {
  write_pole_display: { args: { profile: PoleDisplayProfile; lines: string[] }; result: null };
  test_pole_display: { args: { profile: PoleDisplayProfile }; result: null };
  list_serial_ports: { args: Record<string, never>; result: PortListEntry[] };
}

export const NOT_ON_DESKTOP_TEXT = "Serial ports are only available on desktop";
/** How long a thank-you owns the display, and when its welcome follows. */
export const THANK_YOU_HOLD_MS = 12000;
export const THANK_YOU_WELCOME_MS = 10000;

function call<K extends keyof PoleCommands>(cmd: K, args: PoleCommands[K]["args"]): Promise<PoleCommands[K]["result"]> {
  // Looked up per call, so a shell replaced in tests is the one asked.
  const b = bridge();
  if (!b) return Promise.reject(new Error(NOT_ON_DESKTOP_TEXT));
  return b.invoke(cmd, args) as Promise<PoleCommands[K]["result"]>;
}

function inUse(config: PoleDisplayConfig): boolean {
  return config.enabled && config.port_name !== "" && bridge() !== null;
}

function send(config: PoleDisplayConfig, lines: string[]): Promise<null> {
  return call("write_pole_display", { profile: profileOf(config), lines });
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const salesCartHasLines = () => useProductSelectorStore.getState().carts.SALES.selectedProductIds.length > 0;

// Each thank-you takes a number; one that a later sale's thank-you has overtaken leaves the display
// and its ownership to the later one instead of writing its welcome over it.
let thankYouTurn = 0;

export const PoleDisplayInvoker = {
  /** Shows `lines` when the display is in use in the desktop window; does not wait. */
  write(config: PoleDisplayConfig, lines: string[]): void {
    if (!inUse(config)) return;
    send(config, lines).catch((e: unknown) => log.error("PoleDisplayInvoker.write", e));
  },

  /** The native test pattern on the form's port, saved or not; its failure is the caller's. */
  async test(config: PoleDisplayConfig): Promise<void> {
    if (!bridge()) throw new Error(NOT_ON_DESKTOP_TEXT);
    await call("test_pole_display", { profile: profileOf(config) });
  },

  /** The serial ports to pick from; none outside the desktop window or when the listing fails. */
  async listPorts(): Promise<PortListEntry[]> {
    if (!bridge()) return [];
    try {
      const ports = await call("list_serial_ports", {});
      const names = new Set(ports.map((p) => p.name));
      // A port listed under both its dial-in and its call-out name is offered once, as the call-out one.
      return ports.filter((p) => !(p.name.startsWith("/dev/tty.") && names.has("/dev/cu." + p.name.slice("/dev/tty.".length))));
    } catch (e) {
      log.error("PoleDisplayInvoker.listPorts", e);
      return [];
    }
  },

  /** After a sale: a thank-you pair at once, then the welcome unless a new sale has started by then. */
  async thankYou(config: PoleDisplayConfig, shopName: string): Promise<void> {
    if (!inUse(config)) return;
    const turn = ++thankYouTurn;
    const store = usePoleDisplayStore;
    try {
      store.setState({ thankYouActiveUntil: Date.now() + THANK_YOU_HOLD_MS });
      await send(config, PoleDisplayFormatters.thankYouLines(config.line_width));
      await delay(THANK_YOU_WELCOME_MS);
      if (turn !== thankYouTurn) return;
      if (!salesCartHasLines()) await send(config, PoleDisplayFormatters.welcomeLines(shopName, config.line_width));
      store.setState({ thankYouActiveUntil: 0 });
    } catch (e) {
      if (turn === thankYouTurn) store.setState({ thankYouActiveUntil: 0 });
      log.error("PoleDisplayInvoker.thankYou", e);
    }
  },
};
