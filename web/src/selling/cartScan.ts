// Telling a keyboard-wedge scanner from a person: a scanner types a whole code in one quick burst.
// Also the cleaning of what it typed and the "3x" quantity typed before a scan.
import { BarcodeForm } from "../products/barcodeForm";

/** Keys stamped within this long of the last one belong to the same burst. */
export const BURST_GAP_MS = 50;
/**
 * A pause in a code's stamps no longer than this may be the machine's, not the scanner's: a busy
 * computer (or a collection in the page) can hold a scanner's keys between two of them while it
 * stamps them. A scan keeps the quick keys stamped this close before it as the start of its code (see
 * `createScanListener`). No person reaches for the scanner and fires it this soon after a key.
 */
export const LEAD_GAP_MS = 150;
/**
 * How long after its last key's stamp a burst with no Enter is taken as finished, when the page keeps
 * up with the keys. A key handled late says the page is behind: the keys after it may still be on
 * their way, so the wait grows by how late that key came (see `createScanListener`). Shorter than the
 * till's search pause, so a short burst typed into its search box is settled before the box searches.
 */
export const BURST_END_WAIT_MS = 250;
/**
 * How long a burst as long as a code waits for its Enter before a timer takes it without one. A
 * scanner ends its codes with Enter, and the keys between are handed to the page one by one: the
 * timer cannot know of keys not yet handed over, so the Enter (or a key stamped after a pause) ends
 * such a burst, and the timer is only for a scanner set to send none.
 */
export const SCAN_ENTER_WAIT_MS = 1000;
/** A key handled later than this after its stamp is as late as the wait ever grows for. */
const MOST_LATE_MS = 8000;
const MOST_STAMP_OFF_MS = 60_000;
/** A timer that fires this much after its time shows the page was busy, with keys perhaps queued. */
const LATE_TIMER_MS = 100;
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

/** The elements `dialogOver` looks for: anything modal but a narrow window's cart. */
export const DIALOG_OVER_SCREEN = '[aria-modal="true"]:not([data-takes-scans])';

/**
 * Whether a modal dialog or sheet (quick add, the pay sheet, a picker) is over the screen. The cart a
 * narrow window shows as a drawer (marked `data-takes-scans`) is the screen's own cart, not a dialog:
 * a product scanned while it is open joins it, as it does beside a wide window's cart.
 */
export function dialogOver(): boolean {
  return typeof document !== "undefined" && document.querySelector(DIALOG_OVER_SCREEN) !== null;
}

/** How a scan came: ended by Enter rather than a pause; typed into a text field. */
export interface ScanEnd {
  byEnter: boolean;
  fromField: boolean;
  /**
   * The burst's keys as they came. The code is in the barcode form, whose letters are capitals; a text
   * that is no barcode is read from these (a receipt number's letters are of either case).
   */
  raw: string;
}

export interface ScanListenerEvents {
  /** A cleaned burst long enough to be a scan. */
  onScan(code: string, how: ScanEnd): void;
  /** A quantity typed outside a field for the next scan. */
  onScanQty(qty: number): void;
  /** Escape: the pending quantity is dropped. */
  onClearQty(): void;
  /** A burst of two keys or more ended too short to be a scan: a quick person's keys, as typed. */
  onShortBurst?(raw: string): void;
}

/**
 * What a key was to the listener: "alone" starts a burst (or is a person's key), "burst" carries on
 * the burst before it by the stamps (the Enter that ends one too short to be a scan as well), "piece"
 * starts a burst after a pause short enough that, should it turn out a scan, the keys before the pause
 * are its code's start (otherwise it is as "alone"), and "tail" belongs to a scan: a key continuing a
 * burst already taken as a scan, or the Enter that ends one. A tail is the scanner's, never the
 * focused control's: the page drops it.
 */
export type ScanKeyRole = "alone" | "burst" | "piece" | "tail";

/**
 * Collects single-character keys into bursts. Whether a key belongs to the burst before it is told by
 * the keys' own time stamps, never by when the page gets round to handling them: on a busy computer
 * a scanner's keys reach the page late and unevenly, and a burst told apart by handling time comes
 * apart. Enter ends a burst, and so does a key stamped after a pause, however late either is handled.
 *
 * A timer cannot know of keys still on their way. WebKit hands the page one key at a time and the
 * next only once the page has answered the last, so the keys behind it are not in the page's queue;
 * and a key that did reach the page while it was busy is dispatched in the same turn of the main loop
 * as a timer that fell due meanwhile, in either order. So a timer ends only what it may: a burst too
 * short to be a scan is handed on when its keys seem to have stopped (`BURST_END_WAIT_MS` after the
 * last one is handled, plus as long as it was late) and stays open to the keys that continue it by
 * their stamps; a burst as long as a code is a scan at its Enter, and without one only
 * `SCAN_ENTER_WAIT_MS` on. A timer that fired late (the page was busy) waits again, and one that
 * decides does so a turn of the main loop later, after the keys that came with it.
 *
 * A scanner never pauses inside a code, but the computer stamping its keys may: a pause of up to
 * `LEAD_GAP_MS` parts a code into pieces, and a scan is never cut by one. The pieces are one code
 * when one of them is as long as a code on its own (so a person's quick keys never add up to a scan),
 * and the keys before the pause were not taken as a "3x" quantity. A burst typed while a dialog was
 * over the screen is the dialog's: taken as a scan it keeps its tail from the dialog's controls, but
 * the screen never hears of it, nor of its quantity or Escape.
 *
 * `now` reads the clock of the stamps (`performance.now`). Page thread only; `stop` cancels a pending
 * timer.
 */
export function createScanListener(events: ScanListenerEvents, timers: ScanTimers = realTimers, now: () => number = () => performance.now()) {
  let buffer = "";
  let keys = 0;
  let inField = false;
  let last = -Infinity;
  /** The burst was taken as a scan before its stamps ended it: keys continuing it are its tail. */
  let taken = false;
  /** Keys of this burst already handed on as a short burst (for "3x" and `onShortBurst`). */
  let settled = 0;
  /** Where the piece after the burst's last pause starts in `buffer`, and whether a piece before was as long as a code. */
  let pieceFrom = 0;
  let longPiece = false;
  /** Keys of this burst were taken as a quantity: no code continues them. */
  let spent = false;
  /** A key of this burst came while a dialog was over the screen. */
  let aside = false;
  let timer: unknown = null;
  let due = 0;
  let handledAt = 0;
  /** How late the last key was handled after its stamp. */
  let late = 0;
  /** The timer has let the keys that came with it be handled first. */
  let drained = false;
  const qty = ScanQty.detector();

  const cancel = () => {
    if (timer !== null) timers.clear(timer);
    timer = null;
  };
  const arm = (wait: number, draining = false) => {
    cancel();
    drained = draining;
    due = now() + wait;
    timer = timers.set(fire, wait);
  };
  const long = (text: string) => ScannedBarcode.clean(text).length >= MIN_SCAN_LENGTH;
  /** The burst is a scan: as long as a code, and so is one of its pieces on its own. */
  const scanLike = () => long(buffer) && (longPiece || long(buffer.slice(pieceFrom)));
  const longAsCode = () => !taken && keys > settled && scanLike();

  // Acts on the burst so far; it may still go on (a short one) or have a tail (a scan).
  const take = (byEnter: boolean) => {
    cancel();
    if (taken || keys === settled) return;
    if (scanLike()) {
      taken = true;
      if (aside) return;
      qty.clear();
      events.onScan(ScannedBarcode.clean(buffer), { byEnter, fromField: inField, raw: buffer });
      return;
    }
    const fresh = buffer.slice([...buffer].slice(0, settled).join("").length);
    if (keys > 1) events.onShortBurst?.(buffer);
    settled = keys;
    if (inField || aside) return;
    for (const ch of fresh) {
      const n = qty.push(ch, last);
      if (n !== null) (spent = true), events.onScanQty(n);
    }
  };
  const reset = () => {
    buffer = "";
    keys = 0;
    settled = 0;
    inField = false;
    taken = false;
    pieceFrom = 0;
    longPiece = false;
    spent = false;
    aside = false;
  };
  const close = (byEnter: boolean) => {
    take(byEnter);
    reset();
  };
  function fire() {
    timer = null;
    const t = now();
    const quiet = t - handledAt;
    // A page that stays busy still takes the burst in the end.
    if (quiet >= MOST_LATE_MS) return take(false);
    // Late itself: the page was busy until now, and the burst's next keys may be queued behind it.
    if (t - due > LATE_TIMER_MS) return arm(BURST_END_WAIT_MS);
    // A key that reached the page beside this timer is handled before the decision.
    if (!drained) return arm(0, true);
    const enterDue = SCAN_ENTER_WAIT_MS + late;
    if (longAsCode() && quiet < enterDue) return arm(enterDue - quiet);
    take(false);
  }

  return {
    /**
     * One key press; `at` is its time stamp, `inTextField` whether a text field has the focus,
     * `overDialog` whether a dialog is over the screen.
     */
    key(key: string, at: number, inTextField: boolean, overDialog = false): ScanKeyRole {
      const joins = keys > 0 && at - last <= BURST_GAP_MS;
      // A short pause may be the machine's, inside a code: the burst goes on in a new piece. What the
      // keys before it spelled is settled first: a "3x" there is a quantity, and starts no code.
      let resumes = keys > 0 && !joins && at - last <= LEAD_GAP_MS;
      if (resumes && !taken && !scanLike()) take(false);
      resumes = resumes && !spent;
      // A longer pause before this key, by the stamps, ended the burst before it, however late this key came.
      if (keys > 0 && !joins && !resumes) close(false);
      if (key === "Escape") {
        close(false);
        if (!overDialog) qty.clear(), events.onClearQty();
        return "alone";
      }
      aside = aside || overDialog;
      if (key === "Enter") {
        take(true);
        const scan = taken;
        close(true);
        qty.clear();
        return !joins && !resumes ? "alone" : scan ? "tail" : "burst";
      }
      if (key.length !== 1 && [...key].length !== 1) return "alone";
      last = at;
      if (taken) return "tail";
      if (resumes) (longPiece = longPiece || long(buffer.slice(pieceFrom))), (pieceFrom = buffer.length);
      buffer += key;
      keys += 1;
      inField = inField || inTextField;
      handledAt = now();
      // A stamp far off the page's clock is on another clock, and says nothing of lateness.
      late = handledAt - at > MOST_STAMP_OFF_MS ? 0 : Math.min(Math.max(0, handledAt - at), MOST_LATE_MS);
      arm(BURST_END_WAIT_MS + late);
      if (resumes) return longPiece ? "burst" : "piece";
      return keys > 1 ? "burst" : "alone";
    },
    /**
     * Ends the burst now, as a pause in its stamps would: what its keys were is decided at once (a
     * scan, or a short burst handed on), and the next key starts a burst of its own.
     */
    end(): void {
      if (keys > 0) close(false);
    },
    stop(): void {
      cancel();
      reset();
    },
  };
}

export type ScanListener = ReturnType<typeof createScanListener>;

/**
 * Inputs that pick a day or a time: their digits set the day, month, year or hour the box shows, and
 * take no text. A scanner's code is never typed into one.
 */
const PICKED_INPUTS = new Set(["date", "time", "datetime-local", "month", "week"]);
/** Inputs that take no text: a key pressed at one of them presses, ticks or picks it. */
const PRESSED_INPUTS = new Set(["checkbox", "radio", "button", "submit", "reset", "image", "file", "color", "range", ...PICKED_INPUTS]);

/**
 * Whether a key press is aimed at something a person types into: an input that takes text, a text
 * area or editable text. A tick box, a radio button or a day picker is a control, as a button is.
 */
export function isTypingTarget(target: EventTarget | null): boolean {
  const t = target as { tagName?: string; type?: string; isContentEditable?: boolean } | null;
  if (!t) return false;
  if (t.tagName === "INPUT") return !PRESSED_INPUTS.has(String(t.type ?? "").toLowerCase());
  return t.tagName === "TEXTAREA" || t.isContentEditable === true;
}

/** A focused day or time picker (`PICKED_INPUTS`): what it holds, and the events that tell the page. */
interface PickerTarget {
  tagName: string;
  type: string;
  value: string;
  isConnected?: boolean;
  dispatchEvent(e: Event): boolean;
}

function asPicker(target: EventTarget | null): PickerTarget | null {
  const t = target as Partial<PickerTarget> | null;
  return t?.tagName === "INPUT" && PICKED_INPUTS.has(String(t.type ?? "").toLowerCase()) ? (t as PickerTarget) : null;
}

/**
 * Puts a picker back on what it held and tells the page, as its own keys do. The value is set through
 * the input's own setter: a page that tracks what a box held (React) then sees the change.
 */
function putBackPicker(picker: PickerTarget, value: string): void {
  if (picker.value === value || picker.isConnected === false) return;
  const set = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(picker) ?? {}, "value")?.set;
  if (set) set.call(picker, value);
  else picker.value = value;
  picker.dispatchEvent(new Event("input", { bubbles: true }));
  picker.dispatchEvent(new Event("change", { bubbles: true }));
}

/**
 * Whether a key press is aimed at a box for a number: a quantity, count, price or amount. A box of
 * digits that are a code (an e-mailed code, an account or order number) says so with
 * `data-digits="code"`: those are typed or pasted whole, and are no amount.
 */
export function isNumberBox(target: EventTarget | null): target is HTMLInputElement {
  const t = target as { tagName?: string; type?: string; inputMode?: string; getAttribute?: (n: string) => string | null } | null;
  if (!t || t.tagName !== "INPUT" || t.getAttribute?.("data-digits") === "code") return false;
  const mode = t.inputMode || t.getAttribute?.("inputmode") || "";
  return t.type === "number" || mode === "numeric" || mode === "decimal";
}

/**
 * Whether a key press is aimed at a field a scanner is expected to type into on a screen that takes
 * scans: the screen's search box, the sales log's receipt number. Such a field says so with
 * `data-takes-scans`; what is scanned into it is the screen's scan, not the field's text.
 */
export function isScanField(target: EventTarget | null): boolean {
  const t = target as { getAttribute?: (n: string) => string | null } | null;
  return isTypingTarget(target) && t?.getAttribute?.("data-takes-scans") != null;
}

export interface ScanFeedOptions {
  /** Any focused field may be typed into by a scanner, not only one marked so (`isScanField`). */
  fieldsTakeScans: boolean;
  /** Only a field that takes scans is heard: keys aimed anywhere else are the page's. */
  fieldsOnly?: boolean;
  dialogOpen?: () => boolean;
}

export type ScanKeyEvent = Pick<KeyboardEvent, "key" | "timeStamp" | "target" | "ctrlKey" | "metaKey" | "altKey"> & {
  preventDefault?(): void;
  stopPropagation?(): void;
};

/**
 * A window's key presses fed to `scans`; none with a modifier held, and none aimed at a number box
 * (those are `NumberBoxScans`'). With `fieldsTakeScans` a scanner may type into any focused field (the
 * till's search box takes scans); without it, keys aimed at a field are typing, however fast they
 * come, unless the field is one a scanner types into (`isScanField`). With `fieldsOnly` nothing else
 * is heard. A scan typed into a field is the screen's (`ScanEnd.fromField`), which takes what the
 * scanner typed out of the field again. A field of a dialog over the screen (`dialogOpen`, by default
 * `dialogOver`) takes what is typed into it, a scanner's burst and its Enter too, on every screen: the
 * screen behind never acts on it, when the burst ends or after the dialog has closed. A scan's tail,
 * its Enter above all, is the scanner's: it types nothing into a field and never presses, opens or
 * picks the focused button, row, tile or link, whose own key handlers never see it, a dialog's
 * included (the screen does not take that scan). A person's Enter on a focused control presses it as
 * ever. The space and Enter of a burst not (yet) taken as a scan, wherever the focus is and on every
 * screen, are `scanPressGuard`'s to keep from the control. Listen with `listenForScanKeys`.
 */
export function scanKeyFeed(scans: ScanListener, o: ScanFeedOptions): (e: ScanKeyEvent) => void {
  const dialogOpen = o.dialogOpen ?? dialogOver;
  return (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey || isNumberBox(e.target)) return;
    const inField = isTypingTarget(e.target);
    const takes = inField && (o.fieldsTakeScans || isScanField(e.target));
    if (o.fieldsOnly && !takes) return;
    const overDialog = dialogOpen();
    if (inField && (overDialog || !takes)) return;
    if (scans.key(e.key, e.timeStamp, inField, overDialog) !== "tail") return;
    e.preventDefault?.();
    e.stopPropagation?.();
  };
}

/**
 * Hands the window's key presses to `feed` before the focused element and the page's own handlers see
 * them (the capture phase): a button or link acts on an Enter unless its keydown's default is
 * prevented, and a row's key handler runs before anything listening on the window after it. Answers
 * the way to stop.
 */
export function listenForScanKeys(feed: (e: KeyboardEvent) => void): () => void {
  window.addEventListener("keydown", feed, { capture: true });
  return () => window.removeEventListener("keydown", feed, { capture: true });
}

/**
 * The scans of a screen that only looks codes up (no quantity keys), from the window's keys: each
 * code to `onScan`. Answers the way to stop.
 */
export function listenForScans(onScan: ScanListenerEvents["onScan"], o: ScanFeedOptions): () => void {
  const scans = createScanListener({ onScan, onScanQty: () => {}, onClearQty: () => {} });
  const unlisten = listenForScanKeys(scanKeyFeed(scans, o));
  return () => {
    unlisten();
    scans.stop();
  };
}

/**
 * A key stamped this soon after a scanner's key is the scanner's too. A loaded machine may pause
 * between stamping two keys of one code for longer than a burst's gap (pauses of 113 to 168 ms were
 * met), and the keys after the pause, the code's Enter above all, are still the scanner's; each of
 * them carries the window on, so a code parted twice stays the scanner's to its end. No person
 * presses a control this soon after a scanner's keys, but by chance.
 */
export const SCAN_KEYS_AFTER_MS = 400;

/** Keys held for the next one, which say nothing of who types: a scanner types capitals with Shift. */
const HELD_KEYS = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "Fn", "OS", "Super", "Hyper"]);

/** The keys that press a focused control: a button, link, tick box or row acts on them. */
const PRESSING_KEYS = new Set([" ", "Enter"]);

/** Whether a key press is aimed at a control it may press: anything focused but a field and the page itself. */
function isControlTarget(target: EventTarget | null): boolean {
  const t = target as { tagName?: string } | null;
  return !!t?.tagName && t.tagName !== "BODY" && t.tagName !== "HTML" && !isTypingTarget(target);
}

/** A choice of a list as the guard reads it: its words, and whether it may be chosen. */
interface ListChoice {
  text: string;
  label?: string;
  disabled?: boolean;
  parentElement?: { tagName?: string; disabled?: boolean } | null;
}

/** A focused list (a `<select>`): its choices, which one is chosen, and the events that tell the page. */
interface ListTarget {
  tagName: string;
  options: ArrayLike<ListChoice>;
  selectedIndex: number;
  isConnected?: boolean;
  dispatchEvent(e: Event): boolean;
}

function asList(target: EventTarget | null): ListTarget | null {
  const t = target as Partial<ListTarget> | null;
  return t?.tagName === "SELECT" && t.options ? (t as ListTarget) : null;
}

/** Letters typed at a list this close together spell the start of one choice's words. */
const LIST_TYPING_MS = 1000;

/**
 * A person's letters at a focused list, as a list takes them: letters a moment apart (within
 * `LIST_TYPING_MS` of the one before) spell the start of a choice's words, and the list goes to the
 * first choice from the one it shows that starts so; the first letter looks from the choice after it,
 * so that one letter again and again goes round the choices that start with it. Case and leading
 * blanks count for nothing, and a choice that cannot be chosen is passed over. `pick` answers the
 * choice to go to, or -1 when none fits (the list stays as it is).
 */
function listTyping() {
  let typed = "";
  let at = -Infinity;
  let repeating = "";
  let list: unknown = null;
  const fold = (text: string) => text.trimStart().toLocaleLowerCase();
  const choosable = (o: ListChoice) => !o.disabled && !(o.parentElement?.tagName === "OPTGROUP" && o.parentElement.disabled);
  return {
    pick(target: ListTarget, key: string, when: number): number {
      if (target !== list || when - at > LIST_TYPING_MS) typed = "";
      if (target !== list) repeating = "";
      list = target;
      at = when;
      typed += key;
      let words = key;
      let from = 1;
      if (key !== repeating) {
        words = typed;
        if ([...typed].length > 1) (repeating = ""), (from = 0);
        else repeating = key;
      }
      const want = fold(words);
      const n = target.options.length;
      const start = Math.max(0, target.selectedIndex) + from;
      for (let k = 0; k < n; k++) {
        const i = (start + k) % n;
        const o = target.options[i];
        if (o && choosable(o) && fold(o.label || o.text).startsWith(want)) return i;
      }
      return -1;
    },
  };
}

/** Puts a list on its `index`th choice and tells the page, as the list does when a person picks it. */
function chooseInList(list: ListTarget, index: number): void {
  if (index < 0 || index === list.selectedIndex || list.isConnected === false) return;
  list.selectedIndex = index;
  list.dispatchEvent(new Event("input", { bubbles: true }));
  list.dispatchEvent(new Event("change", { bubbles: true }));
}

export type PressKeyEvent = Pick<KeyboardEvent, "type" | "key" | "timeStamp" | "target" | "ctrlKey" | "metaKey" | "altKey"> & {
  repeat?: boolean;
  /** A key the system gave (a person's or a scanner's), not one the page made; only those change a list. */
  isTrusted?: boolean;
  preventDefault(): void;
  stopPropagation(): void;
};

/**
 * Keeps every key of a scanner's burst from pressing or changing the focused control, wherever the
 * burst lands and whatever screen is shown: a space inside a code, its Enter, and the keys after a
 * pause the machine made in it. A key is the scanner's when it is stamped within `BURST_GAP_MS` of the
 * key before it (the burst goes on) or within `SCAN_KEYS_AFTER_MS` of a scanner's key. The first key
 * of a burst cannot be told from a person's until the second comes; it is a character of the code (no
 * code starts with a space), which no button acts on. A person's space or Enter on a focused control,
 * alone or after their own keys, presses it as ever, and any other key of theirs (Tab, an arrow, a
 * chord) ends what the scanner typed before. Only what presses is kept from a button: a character
 * typed at a control (a PIN pad's digit) still reaches the page.
 *
 * A list (a `<select>`) goes to the choice whose words start with the letters typed at it, so a code's
 * letters would choose for it. The guard takes a list's letters over from it: each is held until the
 * key after it shows whose it was, or until no key came within a burst's gap (longer when the page
 * handled it late, and again when the wait itself ended late: the page was busy, and the next key
 * may still be on its way), and a person's is then typed into the list as the list would have taken
 * it (`listTyping`), the page's change handlers told. A scanner's letters never reach it. When the
 * wait ran out before a burst's second key reached a busy page, its first letter did choose: the
 * list goes back to the choice it had, and the page hears that change too.
 *
 * A day or time picker (`<input type="date">` and its kin) takes a digit into the part it shows (the
 * day, the month, the hour), which the page cannot do for it: a person's digits reach it, and so does
 * the first key of a burst. The burst's second key shows that one the scanner's: the picker is put
 * back on what it held before it, the page told, and the rest of the burst is kept from it.
 *
 * Called for each keydown and keyup of the window before the focused element and the page's own
 * handlers see it (see `listenForScanPresses`). A button, tick box or link acts on a space at its
 * keyup, after its keydown made it active, and on an Enter at its keydown: the scanner's keydown is
 * kept from the control (its default prevented, its handlers not called), and so is the keyup of a
 * key whose keydown was kept. Scan listeners on the window's capture phase still hear every key, and
 * the page's own handlers a list's letters. `now` reads the clock of the stamps.
 */
export function scanPressGuard(timers: ScanTimers = realTimers, now: () => number = () => performance.now()): (e: PressKeyEvent) => void {
  /** The stamp of the last character or Enter, and of the last of them that was the scanner's. */
  let last = -Infinity;
  let scanner = -Infinity;
  /** Keys whose keydown was kept: their keyup is kept too. */
  const kept = new Set<string>();
  const stop = (e: PressKeyEvent) => (e.preventDefault(), e.stopPropagation());
  const typing = listTyping();
  /** A letter kept from a list until it is known whose it was. */
  let held: { list: ListTarget; key: string; at: number } | null = null;
  /**
   * The last key that changed a list or picker before it was known whose it was (a list's letter typed
   * in by the guard, a picker's digit it took itself), and the way to put back what it changed: undone
   * should the scanner's key follow it.
   */
  let typedIn: { at: number; putBack(): void } | null = null;
  let timer: unknown = null;
  let due = 0;
  let drained = false;
  const cancel = () => {
    if (timer !== null) timers.clear(timer);
    timer = null;
  };
  const arm = (wait: number, draining = false) => {
    cancel();
    drained = draining;
    due = now() + wait;
    timer = timers.set(fire, wait);
  };
  // The held letter was a person's: the list takes it now.
  const settle = () => {
    cancel();
    if (!held) return;
    const { list, key, at } = held;
    held = null;
    const before = list.selectedIndex;
    typedIn = { at, putBack: () => chooseInList(list, before) };
    chooseInList(list, typing.pick(list, key, at));
  };
  function fire() {
    timer = null;
    // Late itself: the page was busy until now, and the next key may be queued behind it.
    if (now() - due > LATE_TIMER_MS) return arm(BURST_GAP_MS);
    // A key that reached the page beside this timer is handled first.
    if (!drained) return arm(0, true);
    settle();
  }
  return (e) => {
    if (e.type === "keyup") {
      if (kept.delete(e.key)) stop(e);
      return;
    }
    if (e.type !== "keydown" || HELD_KEYS.has(e.key)) return;
    const trusted = e.isTrusted !== false;
    const letter = [...e.key].length === 1 && e.key !== " " && !e.ctrlKey && !e.metaKey && !e.altKey;
    const list = trusted && letter ? asList(e.target) : null;
    if (e.repeat) {
      // A key held down at a list is a person's, each repeat a letter.
      if (!list) return;
      settle();
      e.preventDefault();
      return void chooseInList(list, typing.pick(list, e.key, e.timeStamp));
    }
    const typed = e.key === "Enter" || [...e.key].length === 1;
    if (!typed || e.ctrlKey || e.metaKey || e.altKey) {
      settle();
      typedIn = null;
      last = scanner = -Infinity;
      return;
    }
    const at = e.timeStamp;
    const scanners = at - last <= BURST_GAP_MS || at - scanner <= SCAN_KEYS_AFTER_MS;
    if (scanners) {
      // The key before this one started the scanner's burst: its letter was no one's choice.
      cancel();
      held = null;
      if (typedIn && typedIn.at === last) typedIn.putBack();
      typedIn = null;
    } else settle();
    last = at;
    if (scanners) scanner = at;
    if (list) {
      e.preventDefault();
      if (!scanners) {
        held = { list, key: e.key, at };
        const handled = now();
        const late = handled - at > MOST_STAMP_OFF_MS ? 0 : Math.min(Math.max(0, handled - at), MOST_LATE_MS);
        arm(BURST_GAP_MS + late);
      }
      return;
    }
    const picker = trusted && letter ? asPicker(e.target) : null;
    if (picker) {
      // A picker's digits cannot be typed in as it takes them: a person's goes through, and the first of a
      // burst is put back when the second shows it the scanner's.
      if (scanners) return void e.preventDefault();
      const before = picker.value;
      typedIn = { at, putBack: () => putBackPicker(picker, before) };
      return;
    }
    // A keydown let through ends the hold of one kept before it whose keyup never came.
    if (!scanners || !PRESSING_KEYS.has(e.key) || !isControlTarget(e.target)) return void kept.delete(e.key);
    kept.add(e.key);
    stop(e);
  };
}

/**
 * The program's one `scanPressGuard`, on the window's keydown and keyup in the capture phase.
 * Answers the way to stop.
 */
export function listenForScanPresses(): () => void {
  const guard = scanPressGuard();
  const opts = { capture: true };
  window.addEventListener("keydown", guard, opts);
  window.addEventListener("keyup", guard, opts);
  return () => {
    window.removeEventListener("keydown", guard, opts);
    window.removeEventListener("keyup", guard, opts);
  };
}
