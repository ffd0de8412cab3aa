// The cashier's road: from the overview to every section of the catalogue that the cashier's role may open,
// by the side menu, the settings hub, the header's buttons and links inside screens, never by an
// address; what the role may not open is missing from the menu or locked.
import { roleRoad } from "../lib/roleRoad.mjs";

roleRoad("cashier", "cashier@shop.test");
