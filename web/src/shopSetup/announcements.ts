// The overview's announcements: a fixed list shipped with the application.

export interface Announcement {
  id: string;
  type: "update" | "tip";
  title: string;
  description: string;
  /** A call to action and the section it opens. */
  action?: { label: string; section: string };
}

export const ANNOUNCEMENT_KINDS: Record<Announcement["type"], string> = { update: "What's new", tip: "Pro tip" };

export const OVERVIEW_MOCK_ANNOUNCEMENTS: readonly Announcement[] = [
  {
    id: "receipts-smarter",
    type: "update",
    title: "Receipts just got smarter",
    description: "Design your receipt once: logo, footer and returns note print on every sale.",
  },
  {
    id: "reorder-levels",
    type: "tip",
    title: "Tip: Set your reorder levels",
    description: "Give each product a low-stock level and the overview warns you before it runs out.",
    action: { label: "Go to Products", section: "products" },
  },
  {
    id: "purchase-orders",
    type: "update",
    title: "Purchase Orders are live",
    description: "Record what you buy from suppliers and stock goes up as it arrives.",
  },
];
