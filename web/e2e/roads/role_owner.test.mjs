// The owner's road: from the overview to every section of the catalogue that the owner's role may open,
// by the side menu, the settings hub, the header's buttons and links inside screens, never by an
// address; what the role may not open is missing from the menu or locked.
import { roleRoad } from "../lib/roleRoad.mjs";

roleRoad("owner", "owner@shop.test");
