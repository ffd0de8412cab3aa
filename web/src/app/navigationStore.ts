// The dashboard's own state: the menu, the active section and the menu search. Page thread only.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { LeaveGuard } from "./leaveGuard";
import { searchMenu, type Masks, type NavPlace } from "./navigation";

export interface DashboardState {
  sidebarCollapsed: boolean;
  activeSection: string;
  mobileNavOpen: boolean;
  isProfileOpen: boolean;
  searchQuery: string;
  searchResults: Array<{ id: string; label: string }>;
  isSyncing: boolean;
  syncCooldownRemaining: number;
}

const INITIAL: DashboardState = {
  sidebarCollapsed: true,
  activeSection: "overview",
  mobileNavOpen: false,
  isProfileOpen: false,
  searchQuery: "",
  searchResults: [],
  isSyncing: false,
  syncCooldownRemaining: 0,
};

export const useDashboardStore = create<DashboardState>(() => ({ ...INITIAL }));

registerStoreReset(() => useDashboardStore.setState({ ...INITIAL }));

/** What the menu search needs to know about the person and the place; null fields leave it unchanged. */
export interface SearchScope {
  shopId: string | null;
  masks: Masks | null;
  place: NavPlace;
}

export const DashboardActions = {
  toggleSidebar(collapsed?: boolean): void {
    useDashboardStore.setState((s) => ({ sidebarCollapsed: collapsed ?? !s.sidebarCollapsed }));
  },
  collapseSidebar(): void {
    useDashboardStore.setState((s) => ({ sidebarCollapsed: !s.sidebarCollapsed, mobileNavOpen: !s.mobileNavOpen }));
  },
  toggleMobileNav(): void {
    useDashboardStore.setState((s) => ({ mobileNavOpen: !s.mobileNavOpen }));
  },
  toggleProfile(): void {
    useDashboardStore.setState((s) => ({ isProfileOpen: !s.isProfileOpen }));
  },
  closeProfile(): void {
    useDashboardStore.setState({ isProfileOpen: false });
  },
  /**
   * Opens a section in place: the other query parameters stay, no history entry is added. A screen with
   * unsaved changes asks first (`LeaveGuard`).
   */
  navigateTo(to: { replace(url: string): void; params: URLSearchParams; section: string }): void {
    LeaveGuard.attempt(() => {
      useDashboardStore.setState({ activeSection: to.section, mobileNavOpen: false });
      const params = new URLSearchParams(to.params);
      params.set("tab", to.section);
      to.replace(`/dashboard?${params.toString()}`);
    });
  },
  setSearchQuery(text: string, scope: SearchScope): void {
    if (!scope.shopId || !scope.masks) return;
    useDashboardStore.setState({ searchQuery: text, searchResults: searchMenu(text, scope.masks, scope.place) });
  },
  clearSearch(): void {
    useDashboardStore.setState({ searchQuery: "", searchResults: [] });
  },
};
