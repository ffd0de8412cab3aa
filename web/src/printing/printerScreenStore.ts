// The printer screen's state and actions: find a printer, try it with a test page, save it only
// after a test page came out. Busy flags make repeated presses do nothing.

import { create } from "zustand";
import { log } from "../log";
import { dismissToast, showToast } from "../ui/toast";
import { savedPrinter } from "./legacyPrinter";
import { PrintFailure } from "./printFailure";
import { PrintHost, type FoundBlePrinter, type FoundNetworkPrinter, type SpoolerPrinter } from "./printHost";
import { PrinterPrefs, type PaperMm, type PrinterKind, type PrinterPref } from "./printerPrefs";
import { testPrint } from "./testPage";

export interface PrinterScreenError {
  message: string;
  suggestNetwork: boolean;
}

interface PrinterScreenState {
  saved: PrinterPref | null;
  loaded: boolean;
  kind: PrinterKind;
  searching: boolean;
  searched: boolean;
  networkFound: FoundNetworkPrinter[];
  bleFound: FoundBlePrinter[];
  usbFound: SpoolerPrinter[];
  manualAddress: string;
  candidate: PrinterPref | null;
  testing: boolean;
  tested: boolean;
  savedTesting: boolean;
  error: PrinterScreenError | null;
}

const initial: PrinterScreenState = {
  saved: null,
  loaded: false,
  kind: "network",
  searching: false,
  searched: false,
  networkFound: [],
  bleFound: [],
  usbFound: [],
  manualAddress: "",
  candidate: null,
  testing: false,
  tested: false,
  savedTesting: false,
  error: null,
};

export const usePrinterScreenStore = create<PrinterScreenState>(() => ({ ...initial }));
const set = usePrinterScreenStore.setState;
const get = usePrinterScreenStore.getState;

const SAVED_TOAST = "Printer saved";

/**
 * The failure as the error box shows it. A "Printer saved" still on screen from an earlier save is
 * taken down, so that it never stands over a printer that has just failed.
 */
function failureOf(label: string, error: unknown): PrinterScreenError {
  log.error(label, error);
  dismissToast(SAVED_TOAST);
  const f = PrintFailure.from(error);
  return { message: f.message, suggestNetwork: f.suggestNetwork };
}

export const PrinterScreenActions = {
  /** On entry: a fresh state, then the saved printer (a failure reads as none). */
  async enter(): Promise<void> {
    set({ ...initial }, true);
    let saved: PrinterPref | null = null;
    try {
      saved = await savedPrinter();
    } catch {
      saved = null;
    }
    set({ saved, loaded: true });
  },

  setKind(kind: PrinterKind): void {
    set({ kind, searched: false, candidate: null, tested: false, error: null });
  },

  setManualAddress(manualAddress: string): void {
    set({ manualAddress });
  },

  async search(): Promise<void> {
    const host = PrintHost.get();
    if (!host || get().searching) return;
    const kind = get().kind;
    set({ searching: true, searched: false, candidate: null, tested: false, error: null });
    try {
      if (kind === "network") set({ networkFound: await host.findNetwork() });
      else if (kind === "ble") set({ bleFound: await host.findBle() });
      else set({ usbFound: await host.listUsb() });
    } catch (error) {
      set({ error: failureOf("PrinterSearchActions.search", error) });
    } finally {
      set({ searching: false, searched: true });
    }
  },

  pick(candidate: PrinterPref): void {
    set({ candidate, tested: false, error: null });
  },

  /** Changes the candidate's paper; a test already passed still counts. */
  setCandidatePaper(paperMm: PaperMm): void {
    const c = get().candidate;
    if (c) set({ candidate: { ...c, paperMm } });
  },

  cancelCandidate(): void {
    set({ candidate: null, tested: false });
  },

  async testCandidate(): Promise<void> {
    const c = get().candidate;
    if (!c || get().testing) return;
    set({ testing: true, error: null });
    try {
      await testPrint(c);
      set({ tested: true });
    } catch (error) {
      // "Print again" that fails takes back the earlier test: only a printer that works is saved.
      set({ tested: false, error: failureOf("PrinterTestActions.testCandidate", error) });
    } finally {
      set({ testing: false });
    }
  },

  /** Only a tested candidate is saved. */
  save(): void {
    const { candidate, tested } = get();
    if (!candidate || !tested) return;
    PrinterPrefs.set(candidate);
    set({ saved: candidate, candidate: null, tested: false, searched: false });
    showToast(SAVED_TOAST);
  },

  setSavedPaper(paperMm: PaperMm): void {
    PrinterPrefs.setPaper(paperMm);
    set({ saved: PrinterPrefs.get() });
  },

  async testSaved(): Promise<void> {
    const saved = get().saved;
    if (!saved || get().savedTesting) return;
    set({ savedTesting: true, error: null });
    try {
      await testPrint(saved);
      showToast("Test page printed");
    } catch (error) {
      set({ error: failureOf("PrinterTestActions.testSaved", error) });
    } finally {
      set({ savedTesting: false });
    }
  },

  remove(): void {
    PrinterPrefs.clear();
    set({ saved: null, error: null });
  },
};
