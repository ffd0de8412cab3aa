import { useNavigate, useSearchParams } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { NavRuntime, SectionAccess } from "./navigation";
import { DashboardActions, useDashboardStore } from "./navigationStore";
import { useNavPlace, useShopMasks } from "./useSectionAccess";
import { NewOrdersBadge } from "../onlineOrders/NewOrdersBadge";

/** The header's button that shows and hides the side menu. */
export function SideMenuButton() {
  const collapsed = useDashboardStore((s) => s.sidebarCollapsed);
  return (
    <button
      type="button"
      className="side-menu-toggle"
      aria-label="Menu"
      aria-expanded={!collapsed}
      aria-controls="side-menu"
      onClick={() => DashboardActions.toggleSidebar()}
    >
      ☰
    </button>
  );
}

/** The menu groups with the sections this person may open here, and the menu search. */
export function SideMenu() {
  const collapsed = useDashboardStore((s) => s.sidebarCollapsed);
  const active = useDashboardStore((s) => s.activeSection);
  const query = useDashboardStore((s) => s.searchQuery);
  const results = useDashboardStore((s) => s.searchResults);
  const shopId = useShopStore((s) => s.shopId);
  const masks = useShopMasks();
  const place = useNavPlace();
  const [params] = useSearchParams();
  const navigate = useNavigate();
  if (collapsed) return null;
  const open = (section: string) => {
    DashboardActions.navigateTo({ replace: (url) => void navigate(url, { replace: true }), params, section });
    DashboardActions.clearSearch();
  };
  const item = (i: { id: string; label: string }) => (
    <li key={i.id}>
      <button type="button" className="side-menu-item" aria-current={i.id === active ? "page" : undefined} onClick={() => open(i.id)}>
        {i.label}
        {i.id === "orders" ? <NewOrdersBadge /> : null}
      </button>
    </li>
  );
  const groups = masks
    ? NavRuntime.groups(place)
        .map((g) => ({ ...g, items: g.items.filter((i) => SectionAccess.allows(i.id, masks, place)) }))
        .filter((g) => g.items.length > 0)
    : [];
  const searching = query.trim() !== "";
  return (
    <nav id="side-menu" className="side-menu" aria-label="Sections">
      <input
        type="search"
        className="side-menu-search"
        placeholder="Search the menu"
        aria-label="Search the menu"
        value={query}
        onChange={(e) => DashboardActions.setSearchQuery(e.target.value, { shopId, masks, place })}
        onKeyDown={(e) => {
          if (e.key === "Escape") DashboardActions.clearSearch();
          const first = results[0];
          if (e.key === "Enter" && first) open(first.id);
        }}
      />
      {searching ? (
        <ul className="side-menu-items" aria-label="Search results">
          {results.length > 0 ? results.map(item) : <li className="side-menu-empty">No sections match</li>}
        </ul>
      ) : (
        groups.map((g) => (
          <section key={g.heading ?? ""} className="side-menu-group" aria-label={g.heading ?? "Start"}>
            {g.heading ? <h2>{g.heading}</h2> : null}
            <ul className="side-menu-items">{g.items.map(item)}</ul>
          </section>
        ))
      )}
    </nav>
  );
}
