// The stack of blocking overlays over a small tree of elements: what is inert behind the overlay on
// top, and what is given back when overlays go.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { blockBehind as realBlockBehind, setOverlayDom, topOverlay } from "../../src/ui/blockingOverlay";

/** Just enough of an element for the stack: a tree, `inert`, attributes, focus. */
class El {
  children: El[] = [];
  parentElement: El | null = null;
  inert = false;
  tabIndex = 0;
  attrs = new Map<string, string>();
  constructor(
    readonly name: string,
    readonly z = 0,
  ) {}
  add(...kids: El[]): this {
    for (const k of kids) {
      k.parentElement = this;
      this.children.push(k);
    }
    return this;
  }
  contains(other: El | null): boolean {
    for (let n = other; n; n = n.parentElement) if (n === this) return true;
    return false;
  }
  /** 4 when `other` follows this element in document order (a descendant does). */
  compareDocumentPosition(other: El): number {
    const order = (root: El): El[] => [root, ...root.children.flatMap(order)];
    let root: El = this;
    while (root.parentElement) root = root.parentElement;
    const all = order(root);
    return all.indexOf(other) > all.indexOf(this) ? 4 : 2;
  }
  hasAttribute = (n: string) => this.attrs.has(n);
  setAttribute = (n: string, v: string) => void this.attrs.set(n, v);
  get isConnected() {
    return true;
  }
  closest(sel: string): El | null {
    if (sel !== "[inert]") return null;
    for (let n: El | null = this; n; n = n.parentElement) if (n.inert) return n;
    return null;
  }
  focus() {
    active = this;
  }
}

let active: El | null = null;
/** Every overlay a test put up, let go after it whatever happened. */
const releases: (() => void)[] = [];
const blockBehind = (el: HTMLElement) => {
  const release = realBlockBehind(el);
  releases.push(release);
  return release;
};
const body = new El("body");
const asEl = (e: El) => e as unknown as HTMLElement;
const inertNames = (root: El): string[] => [root, ...root.children].flatMap((c) => (c === root ? [] : [...(c.inert ? [c.name] : []), ...inertNames(c)]));

let header: El, menu: El, page: El, layout: El, toasts: El;

beforeEach(() => {
  body.children = [];
  header = new El("header");
  menu = new El("menu");
  page = new El("page");
  // The toasts stand beside the page, marked to stay live over any overlay.
  toasts = new El("toasts");
  toasts.setAttribute("data-over-overlays", "");
  layout = new El("layout").add(header, new El("main").add(menu, page));
  body.add(layout, new El("script"), toasts);
  active = page;
  setOverlayDom({ layerOf: (e) => (e as unknown as El).z, body: () => body as unknown as Element, activeElement: () => active as unknown as Element });
});

afterEach(() => {
  for (const release of releases.splice(0)) release();
  setOverlayDom(null);
});

describe("one overlay", () => {
  it("makes everything beside it on its way up inert but the toasts, takes the focus, and gives both back", () => {
    const gate = new El("gate", 90);
    layout.add(gate);
    const release = blockBehind(asEl(gate));
    expect(inertNames(body).sort()).toEqual(["header", "main", "script"]);
    expect(gate.inert).toBe(false);
    expect(layout.inert).toBe(false);
    expect(active).toBe(gate);
    expect(gate.tabIndex).toBe(-1);

    release();
    expect(inertNames(body)).toEqual([]);
    expect(active).toBe(page);
    release();
    expect(inertNames(body)).toEqual([]);
  });

  it("leaves an element that was inert before as it was", () => {
    menu.inert = true;
    const gate = new El("gate", 90);
    page.add(gate);
    const release = blockBehind(asEl(gate));
    expect(menu.inert).toBe(true);
    release();
    expect(menu.inert).toBe(true);
    expect(header.inert).toBe(false);
  });
});

describe("overlays over overlays", () => {
  it("the higher one is live whatever came first; the lower one waits inert behind it", () => {
    const lock = new El("lock", 1000);
    const dialog = new El("dialog", 100);
    layout.add(lock, dialog);
    const releaseLock = blockBehind(asEl(lock));
    const releaseDialog = blockBehind(asEl(dialog));
    expect(topOverlay()).toBe(lock);
    expect(dialog.inert).toBe(true);
    expect(lock.inert).toBe(false);
    expect(active).toBe(lock);

    releaseLock();
    expect(topOverlay()).toBe(dialog);
    expect(dialog.inert).toBe(false);
    expect(inertNames(body).sort()).toEqual(["header", "main", "script"]);
    releaseDialog();
    expect(inertNames(body)).toEqual([]);
  });

  it("a dialog opened from inside a gate leaves only itself live, and closing it gives the focus back to the gate's button", () => {
    const gate = new El("gate", 90);
    const button = new El("switch shop");
    const card = new El("card").add(button);
    gate.add(card);
    layout.add(gate);
    const releaseGate = blockBehind(asEl(gate));
    active = button;
    const picker = new El("picker", 100);
    card.add(picker);
    const releasePicker = blockBehind(asEl(picker));
    expect(topOverlay()).toBe(picker);
    expect(button.inert).toBe(true);
    expect(gate.inert).toBe(false);

    releasePicker();
    expect(button.inert).toBe(false);
    expect(active).toBe(button);
    expect(header.inert).toBe(true);
    releaseGate();
    expect(inertNames(body)).toEqual([]);
  });

  it("of two at the same height, the later one in the page is on top", () => {
    const picker = new El("picker", 90);
    const gate = new El("gate", 90);
    layout.add(picker, gate);
    const releaseGate = blockBehind(asEl(gate));
    const releasePicker = blockBehind(asEl(picker));
    expect(topOverlay()).toBe(gate);
    expect(picker.inert).toBe(true);
    releaseGate();
    releasePicker();
    expect(inertNames(body)).toEqual([]);
  });
});
