// A menu that opens from a button over everything else. It is drawn at the end of the page, not
// inside the button's parent: a list that scrolls (a table's wrapper, a panel) would otherwise cut
// the menu off at its own edge, and the rows at the foot of a short list would open a menu nobody
// can see. It stays where it was put, so it closes when its button is scrolled away or the window
// changes size, as well as on Escape and on a press outside it.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { placeMenu, type MenuPlace } from "./menuPlace";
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

export function PopupMenu({ anchor, onClose, children, label, align = "end", className }: PopupMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<MenuPlace | null>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useLayoutEffect(() => {
    const menu = ref.current;
    if (!menu) return;
    const b = anchor.getBoundingClientRect();
    setPlace(placeMenu(b, { width: menu.offsetWidth, height: menu.scrollHeight }, { width: window.innerWidth, height: window.innerHeight }, align));
    items(menu)[0]?.focus({ preventScroll: true });
  }, [anchor, align]);

  useEffect(() => {
    const shut = () => close.current();
    // Where the button was when the menu opened: a scroll that leaves it there (the menu's own, a
    // click's scroll into view that ended before the menu opened) keeps the menu.
    const at = anchor.getBoundingClientRect();
    const onScroll = () => {
      const now = anchor.getBoundingClientRect();
      if (Math.abs(now.top - at.top) > 1 || Math.abs(now.left - at.left) > 1) shut();
    };
    const onPress = (e: PointerEvent) => {
      const t = e.target as Node | null;
      if (t && !ref.current?.contains(t) && !anchor.contains(t)) shut();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      shut();
      anchor.focus({ preventScroll: true });
    };
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", shut);
    window.addEventListener("pointerdown", onPress, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", shut);
      window.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("keydown", onKey, true);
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
