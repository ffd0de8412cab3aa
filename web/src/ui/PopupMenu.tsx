// A menu that opens from a button over everything else. It is drawn at the end of the page, not
// inside the button's parent: a list that scrolls (a table's wrapper, a panel) would otherwise cut
// the menu off at its own edge, and the rows at the foot of a short list would open a menu nobody
// can see. It closes on Escape, on a press outside it, when the person scrolls what lies beneath it
// (the wheel or a finger outside the menu) and when the window takes another size. What the page
// moves by itself while the menu is open (figures or a panel arriving, a list settling, a page
// shortened under its scroll) does not close it: the menu follows its button, and closes only when the
// button has left the page or its part of the page. A resize event that tells of the size the window
// already had when the menu opened (a busy machine hands the page its resize late) keeps it as well.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { placeMenu, type MenuPlace } from "./menuPlace";
import { pageScrollerOf } from "./useWindow";
import "./ui.css";

interface PopupMenuProps {
  /** The button that opened the menu; a press on it is left to the button (it toggles the menu). */
  anchor: HTMLElement;
  onClose(): void;
  children: ReactNode;
  label?: string;
  align?: "start" | "end";
  className?: string;
}

const items = (menu: HTMLElement) => [...menu.querySelectorAll<HTMLElement>('[role="menuitem"]:not(:disabled)')];

/** The button is still on the page and at least partly inside the window and the part of the page that scrolls it. */
function inSight(anchor: HTMLElement, b: DOMRect): boolean {
  if (!anchor.isConnected || (b.width === 0 && b.height === 0)) return false;
  const scroller = pageScrollerOf(anchor);
  const box = scroller && scroller !== document.scrollingElement ? scroller.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
  return b.bottom > Math.max(0, box.top) && b.top < Math.min(window.innerHeight, box.bottom);
}

export function PopupMenu({ anchor, onClose, children, label, align = "end", className }: PopupMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<MenuPlace | null>(null);
  const close = useRef(onClose);
  close.current = onClose;
  /** Where the button stood when the menu was last put beside it. */
  const at = useRef<DOMRect | null>(null);

  const putBeside = useRef(() => {});
  putBeside.current = () => {
    const menu = ref.current;
    if (!menu) return;
    const b = anchor.getBoundingClientRect();
    at.current = b;
    setPlace(placeMenu(b, { width: menu.offsetWidth, height: menu.scrollHeight }, { width: window.innerWidth, height: window.innerHeight }, align));
  };

  useLayoutEffect(() => {
    putBeside.current();
    if (ref.current) items(ref.current)[0]?.focus({ preventScroll: true });
  }, [anchor, align]);

  useEffect(() => {
    const shut = () => close.current();
    // The window as the menu opened in it.
    const size = { width: window.innerWidth, height: window.innerHeight };
    // A scroll that leaves the button where it was (the menu's own, a click's scroll into view that
    // ended before the menu opened) changes nothing; one the page made that moved it takes the menu
    // along. The person's own scrolling closes the menu before its scroll arrives (below).
    const follow = () => {
      const now = anchor.getBoundingClientRect();
      const was = at.current;
      if (was && Math.abs(now.top - was.top) <= 1 && Math.abs(now.left - was.left) <= 1) return;
      if (inSight(anchor, now)) putBeside.current();
      else shut();
    };
    const onResize = () => {
      if (window.innerWidth !== size.width || window.innerHeight !== size.height) shut();
      else follow();
    };
    const outside = (e: Event) => {
      const t = e.target as Node | null;
      return !t || (!ref.current?.contains(t) && !anchor.contains(t));
    };
    const onPress = (e: PointerEvent) => {
      if (outside(e)) shut();
    };
    const onPersonScroll = (e: Event) => {
      const t = e.target as Node | null;
      if (!t || !ref.current?.contains(t)) shut();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      shut();
      anchor.focus({ preventScroll: true });
    };
    const listeners: [string, EventListener][] = [
      ["scroll", follow],
      ["resize", onResize],
      ["pointerdown", onPress as EventListener],
      ["wheel", onPersonScroll],
      ["touchmove", onPersonScroll],
      ["keydown", onKey as EventListener],
    ];
    for (const [type, fn] of listeners) window.addEventListener(type, fn, { capture: true, passive: type === "wheel" || type === "touchmove" });
    return () => {
      for (const [type, fn] of listeners) window.removeEventListener(type, fn, true);
    };
  }, [anchor]);

  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const list = items(e.currentTarget);
    const at = list.indexOf(document.activeElement as HTMLElement);
    const next = at < 0 ? 0 : (at + (e.key === "ArrowDown" ? 1 : list.length - 1)) % list.length;
    list[next]?.focus();
  };

  return createPortal(
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      className={["ui-menu", className].filter(Boolean).join(" ")}
      onKeyDown={onKeyDown}
      // Measured first where it cannot be seen, then put in its place.
      style={place ? { top: place.top, left: place.left, maxHeight: place.maxHeight ?? undefined } : { top: 0, left: 0, visibility: "hidden" }}
    >
      {children}
    </div>,
    document.body,
  );
}
