// Where a pop-up menu goes beside the button that opened it, in window coordinates. Pure: the
// component measures the button, the menu and the window and asks here.
//
// A menu opens under its button, lined up with the button's end (a row's "⋯" sits at the row's
// right), and turns upwards when the window has no room for it below, so that a row at the foot of a
// list still shows its whole menu. With room on neither side it takes the roomier one and scrolls.
// It is always kept inside the window's margins.

export interface Rect {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface MenuPlace {
  top: number;
  left: number;
  /** Set when the menu is taller than the room it gets: it scrolls within this height. */
  maxHeight: number | null;
  upwards: boolean;
}

/** Gap between the button and the menu, and the margin kept from the window's edges. */
export const MENU_GAP = 4;
export const MENU_MARGIN = 8;

export function placeMenu(button: Rect, menu: Size, window: Size, align: "start" | "end" = "end"): MenuPlace {
  const below = window.height - MENU_MARGIN - (button.bottom + MENU_GAP);
  const above = button.top - MENU_GAP - MENU_MARGIN;
  const upwards = menu.height > below && above > below;
  const room = Math.max(0, upwards ? above : below);
  const height = Math.min(menu.height, room);
  const top = upwards ? button.top - MENU_GAP - height : button.bottom + MENU_GAP;

  const wanted = align === "end" ? button.right - menu.width : button.left;
  const last = window.width - MENU_MARGIN - menu.width;
  // A menu wider than the window keeps its start on screen.
  const left = Math.max(MENU_MARGIN, Math.min(wanted, last));
  return { top, left, maxHeight: menu.height > room ? room : null, upwards };
}
