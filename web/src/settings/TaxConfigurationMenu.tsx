// The tax report's "Tax Configuration" menu: tax by category, and the shop's default tax.
import { useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { GlobalTaxDialog } from "./GlobalTaxDialog";
import { TaxSetupDialog } from "./TaxSetupDialog";
import { useShopSettingsRow } from "./useShopSettingsRow";
import "./settings.css";

export function TaxConfigurationMenu() {
  const shopId = useShopStore((s) => s.shopId);
  const settings = useShopSettingsRow(shopId);
  const [menu, setMenu] = useState(false);
  const [open, setOpen] = useState<"categories" | "global" | null>(null);
  if (!shopId) return null;
  return (
    <span className="tax-config">
      <Button variant="secondary" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
        Tax Configuration
      </Button>
      {menu ? (
        <div className="tax-config-menu" role="menu">
          <button type="button" role="menuitem" onClick={() => (setMenu(false), setOpen("categories"))}>
            <strong>Tax Setup by Category</strong>
            <span>Set tax rate and mode for all products in a category at once</span>
          </button>
          <button type="button" role="menuitem" onClick={() => (setMenu(false), setOpen("global"))}>
            <strong>Global Tax Settings</strong>
            <span>The shop's default tax rate and mode</span>
          </button>
        </div>
      ) : null}
      {open === "categories" ? <TaxSetupDialog shopId={shopId} onClose={() => setOpen(null)} /> : null}
      {open === "global" ? <GlobalTaxDialog shopId={shopId} settings={settings} onClose={() => setOpen(null)} /> : null}
    </span>
  );
}
