// The second screen's preferences in this web view's local storage. A stored object is laid over the
// defaults key by key, so a preference added later takes its default for people who saved before it.
import { localKeyValue, type KeyValue } from "../staff/webStorage";
import { CUSTOMER_DISPLAY_PREFS_KEY, DEFAULT_CUSTOMER_DISPLAY_PREFS, type CustomerDisplayPrefs } from "./customerDisplayTypes";

function load(kv: KeyValue = localKeyValue): CustomerDisplayPrefs {
  const text = kv.getItem(CUSTOMER_DISPLAY_PREFS_KEY);
  if (text === null) return { ...DEFAULT_CUSTOMER_DISPLAY_PREFS };
  try {
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return { ...DEFAULT_CUSTOMER_DISPLAY_PREFS };
    return { ...DEFAULT_CUSTOMER_DISPLAY_PREFS, ...(stored as Partial<CustomerDisplayPrefs>) };
  } catch {
    return { ...DEFAULT_CUSTOMER_DISPLAY_PREFS };
  }
}

/** Writes the whole object; a storage that refuses is ignored (the guarded store drops it). */
function save(prefs: CustomerDisplayPrefs, kv: KeyValue = localKeyValue): void {
  kv.setItem(CUSTOMER_DISPLAY_PREFS_KEY, JSON.stringify(prefs));
}

export const CustomerDisplayPrefsStore = { load, save };
