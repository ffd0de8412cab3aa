// Telling a keyboard-wedge scanner from a person: a scanner types a whole code in one quick burst.
// Also the cleaning of what it typed and the "3x" quantity typed before a scan.
import { BarcodeForm } from "../products/barcodeForm";

/** Keys stamped within this long of the last one belong to the same burst. */
export const BURST_GAP_MS = 50;
/**
 * How long the page waits for more keys before it takes a burst with no Enter as finished. The page
 * is handed keys one after another, and on a busy computer a scanner's next key may arrive well after
 * its stamp: a wait of one gap would cut such a burst. Shorter than the till's search pause, so a
 * scan with no Enter into its search box is taken before the box searches for it.
 */
export const BURST_END_WAIT_MS = 250;
/** A burst this long (after cleaning) is a scan. */
export const MIN_SCAN_LENGTH = 5;
const SCAN_QTY_WINDOW_MS = 2000;
const SCAN_QTY_KEYS = 4;

export const ScannedBarcode = {
  /** A scan in the form codes are stored in. */
  clean: (raw: string): string => BarcodeForm.normal(raw),
};

export function isPossibleBarcode(text: string): boolean {
  return /^[A-Za-z0-9_-]{6,20}$/.test(text.trim());
}

const QTY = /(?:^|\D)(\d{1,3})[*xX×]$/;

export const ScanQty = {
  /** The quantity a search-field text like "3x" asks for; null for anything else or for 1. */
  parse(text: string): number | null {
    const m = /^(\d{1,3})[*xX×]$/.exec(text.trim());
    return m ? ScanQty.useful(Number(m[1])) : null;
  },
  useful(n: number): number | null {
    return Number.isInteger(n) && n > 1 ? n : null;
  },
  /**
   * Keys typed outside a field: the last four within two seconds may spell a quantity. A person types
   * "3x" key by key, so keys carry over from one short burst to the next; `clear` when a burst is
   * finished (Enter, or a scan taken) so its digits never lead the next quantity.
   */
  detector() {
    let keys: { key: string; at: number }[] = [];
    return {
      push(key: string, at: number): number | null {
        keys.push({ key, at });
        keys = keys.filter((k) => at - k.at <= SCAN_QTY_WINDOW_MS).slice(-SCAN_QTY_KEYS);
        const m = QTY.exec(keys.map((k) => k.key).join(""));
        if (!m) return null;
        keys = [];
        return ScanQty.useful(Number(m[1]));
      },
      clear() {
        keys = [];
      },
    };
  },
};

export interface ScanTimers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: ScanTimers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

/** How a scan came: ended by Enter rather than a pause; typed into a text field. */
export interface ScanEnd {
  byEnter: boolean;
  fromField: boolean;
}

export interface ScanListenerEvents {
  /** A cleaned burst long enough to be a scan. */
  onScan(code: string, how: ScanEnd): void;
  /** A quantity typed outside a field for the next scan. */
  onScanQty(qty: number): void;
  /** Escape: the pending quantity is dropped. */
  onClearQty(): void;
}

/**
 * Collects single-character keys into bursts. Whether a key belongs to the burst before it is told by
 * the keys' own time stamps, never by when the page gets round to handling them: on a busy computer
 * a scanner's keys reach the page late and unevenly, and a burst told apart by handling time comes
 * apart. Enter ends a burst; a burst with no Enter ends once no key has come for a while. Page
 * thread only; `stop` cancels a pending timer.
 */
export function createScanListener(events: ScanListenerEvents, timers: ScanTimers = realTimers) {
  let buffer = "";
  let inField = false;
  let last = -Infinity;
  let timer: unknown = null;
  const qty = ScanQty.detector();

  const end = (byEnter: boolean) => {
    if (timer !== null) timers.clear(timer);
    timer = null;
    const raw = buffer;
    const fromField = inField;
    buffer = "";
    inField = false;
    if (raw === "") return;
    const code = ScannedBarcode.clean(raw);
    if (code.length >= MIN_SCAN_LENGTH) {
      qty.clear();
      events.onScan(code, { byEnter, fromField });
      return;
    }
    if (fromField) return;
    for (const ch of raw) {
      const n = qty.push(ch, last);
      if (n !== null) events.onScanQty(n);
    }
  };

  return {
    /** One key press; `at` is its time stamp, `inTextField` whether a text field has the focus. */
    key(key: string, at: number, inTextField: boolean): void {
      // A pause before this key, by the stamps, ended the burst before it, however late this key came.
      if (buffer !== "" && at - last > BURST_GAP_MS) end(false);
      if (key === "Escape") {
        buffer = "";
        qty.clear();
        events.onClearQty();
        return;
      }
      if (key === "Enter") {
        end(true);
        qty.clear();
        return;
      }
      if (key.length !== 1 && [...key].length !== 1) return;
      buffer += key;
      last = at;
      inField = inField || inTextField;
      if (timer !== null) timers.clear(timer);
      timer = timers.set(() => end(false), BURST_END_WAIT_MS);
    },
    stop(): void {
      if (timer !== null) timers.clear(timer);
      timer = null;
      buffer = "";
    },
  };
}

export type ScanListener = ReturnType<typeof createScanListener>;

/** Whether a key press is aimed at something a person types into: an input, a text area or editable text. */
export function isTypingTarget(target: EventTarget | null): boolean {
  const t = target as { tagName?: string; isContentEditable?: boolean } | null;
  return !!t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable === true);
}

export type ScanKeyEvent = Pick<KeyboardEvent, "key" | "timeStamp" | "target" | "ctrlKey" | "metaKey" | "altKey">;

/**
 * A window's key presses fed to `scans`; none with a modifier held. With `fieldsTakeScans` a scanner
 * may type into a focused field (the till's search box takes scans); without it, keys aimed at a
 * field are always typing, however fast they come.
 */
export function scanKeyFeed(scans: ScanListener, o: { fieldsTakeScans: boolean }): (e: ScanKeyEvent) => void {
  return (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const inField = isTypingTarget(e.target);
    if (inField && !o.fieldsTakeScans) return;
    scans.key(e.key, e.timeStamp, inField);
  };
}
