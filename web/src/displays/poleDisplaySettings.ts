// The "Pole display" settings form: its state, the port list kept fresh while it is shown, the test
// with the form as it stands, and the save that hands the form to the cart feed. Page thread only.
import { create } from "zustand";
import { log } from "../log";
import { readWhole, typedValue } from "../ui/typedNumbers";
import { showToast } from "../ui/toast";
import { PoleDisplayPrefs, type PoleDisplayConfig } from "./poleDisplayConfig";
import { PoleDisplayInvoker, type PortListEntry } from "./poleDisplayInvoker";
import { usePoleDisplayStore } from "./poleDisplayStore";
import { poleTestFailure, type PoleTestFailure } from "./poleDisplayTestFailure";

export const PORT_POLL_MS = 3000;
export const TEST_FAILURE_SHOWN_MS = 15000;
export const TEST_OK_TEXT = "Display responded — test pattern sent";
export const SAVED_TEXT = "Customer display settings saved";
export const SAVE_FAILED_TEXT = "Failed to save display settings";

/** The display's size boxes and what they take: whole numbers within the bounds the boxes name. */
export const POLE_SIZE_LIMITS = { line_width: { min: 10, max: 40 }, line_count: { min: 1, max: 4 } } as const;
export type PoleSizeKey = keyof typeof POLE_SIZE_LIMITS;

/** Why a typed size cannot be the display's, or null. Nothing typed is refused too: a display has a size. */
export function poleSizeRefusal(key: PoleSizeKey, text: string): string | null {
  const { min, max } = POLE_SIZE_LIMITS[key];
  return readWhole(text, { min, max }).kind === "number" ? null : `Use a whole number from ${min} to ${max}`;
}

export interface PoleDisplaySettingsState {
  form: PoleDisplayConfig;
  /** The size boxes as typed while they are not the form's numbers; a refused one holds Test and Save back. */
  sizeText: Partial<Record<PoleSizeKey, string>>;
  availablePorts: PortListEntry[];
  isLoadingPorts: boolean;
  isSaving: boolean;
  isTesting: boolean;
  advancedOpen: boolean;
  /** The last test's failure, shown for a while. */
  testFailure: PoleTestFailure | null;
}

export function buildInitialPoleDisplayStore(): PoleDisplaySettingsState {
  return {
    form: PoleDisplayPrefs.load(),
    sizeText: {},
    availablePorts: [],
    isLoadingPorts: false,
    isSaving: false,
    isTesting: false,
    advancedOpen: false,
    testFailure: null,
  };
}

export const usePoleDisplaySettingsStore = create<PoleDisplaySettingsState>(() => buildInitialPoleDisplayStore());
const set = usePoleDisplaySettingsStore.setState;
const get = usePoleDisplaySettingsStore.getState;

export const PoleDisplaySettingsActions = {
  setFormField<K extends keyof PoleDisplayConfig>(key: K, value: PoleDisplayConfig[K]): void {
    set((s) => ({ form: { ...s.form, [key]: value } }));
  },
  /** A size box as typed: the form takes it only when it reads as a size the display can have. */
  typeSize(key: PoleSizeKey, text: string): void {
    set((s) => ({ sizeText: { ...s.sizeText, [key]: text } }));
    const size = poleSizeRefusal(key, text) === null ? typedValue(readWhole(text)) : null;
    if (size !== null) PoleDisplaySettingsActions.setFormField(key, size);
  },
  setAvailablePorts: (availablePorts: PortListEntry[]) => set({ availablePorts }),
  setIsLoadingPorts: (isLoadingPorts: boolean) => set({ isLoadingPorts }),
  setIsSaving: (isSaving: boolean) => set({ isSaving }),
  setIsTesting: (isTesting: boolean) => set({ isTesting }),
  toggleAdvanced: () => set((s) => ({ advancedOpen: !s.advancedOpen })),
};

let failureTimer: ReturnType<typeof setTimeout> | null = null;

function showTestFailure(failure: PoleTestFailure | null): void {
  if (failureTimer !== null) clearTimeout(failureTimer);
  failureTimer = failure ? setTimeout(() => set({ testFailure: null }), TEST_FAILURE_SHOWN_MS) : null;
  set({ testFailure: failure });
}

export const PoleDisplayHandler = {
  /** The section is shown: the form as saved. */
  enter(): void {
    showTestFailure(null);
    set({ form: PoleDisplayPrefs.load(), sizeText: {} });
  },

  async loadPorts(): Promise<void> {
    const A = PoleDisplaySettingsActions;
    A.setIsLoadingPorts(true);
    try {
      A.setAvailablePorts(await PoleDisplayInvoker.listPorts());
    } catch (e) {
      log.error("PoleDisplayHandler.loadPorts", e);
    } finally {
      A.setIsLoadingPorts(false);
    }
  },

  /** The same list again without showing that it loads; failures are left for the next poll. */
  async pollPorts(): Promise<void> {
    try {
      PoleDisplaySettingsActions.setAvailablePorts(await PoleDisplayInvoker.listPorts());
    } catch {
      // The next poll tries again.
    }
  },

  async testDisplay(): Promise<void> {
    const form = get().form;
    PoleDisplaySettingsActions.setIsTesting(true);
    showTestFailure(null);
    try {
      await PoleDisplayInvoker.test(form);
      showToast(TEST_OK_TEXT);
    } catch (e) {
      log.error("PoleDisplayHandler.testDisplay", e);
      showTestFailure(poleTestFailure(e, form.port_name));
    } finally {
      PoleDisplaySettingsActions.setIsTesting(false);
    }
  },

  saveConfig(config: PoleDisplayConfig): void {
    PoleDisplaySettingsActions.setIsSaving(true);
    try {
      PoleDisplayPrefs.save(config);
      usePoleDisplayStore.setState({ config: { ...config } });
      showToast(SAVED_TEXT);
    } catch (e) {
      log.error("PoleDisplayHandler.saveConfig", e);
      showToast(SAVE_FAILED_TEXT, "error");
    } finally {
      PoleDisplaySettingsActions.setIsSaving(false);
    }
  },
};
