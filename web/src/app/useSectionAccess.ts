// The person's masks for every resource of the current shop, and the hooks the gate and the side
// menu read. Page thread only. Masks come from `resourceMask`, so a selling turn, the owner and the
// local role rights count the same way here as on every screen.
import { useEffect, useState } from "react";
import { isShopOwner } from "../identity/deviceGateStore";
import { useShopStore } from "../identity/shopStore";
import { useHasTillSession } from "../identity/useTill";
import { isDesktop } from "../native/bridge";
import { HostDbAdapter } from "../db/host";
import { useAuthStore } from "../state/auth";
import { localEventBus } from "../db/buses";
import { useSyncStatusStore } from "../sync/syncStatusStore";
import { StartupActions } from "./startupStore";
import { ShopRightsActions, useShopRightsStore } from "../staff/shopRights";
import { resourceMask } from "../staff/staffAccess";
import { RESOURCES, SectionAccess, type Masks, type NavPlace } from "./navigation";

/** Every resource's mask for a person in a shop. */
export async function loadMasks(shopId: string, userId: string, isOwner: boolean, db?: HostDbAdapter): Promise<Masks> {
  const masks = await Promise.all(RESOURCES.map((r) => resourceMask(r, shopId, userId, isOwner, db)));
  return Object.fromEntries(RESOURCES.map((r, i) => [r, masks[i] ?? 0]));
}

const ROLE_TABLES = ["roles", "role_permissions", "user_shop_roles"];

/** Counts changes to the local role tables, so rights are read again when a sync or a local edit lands. */
function useRoleTableChanges(): number {
  const [n, setN] = useState(0);
  useEffect(() => {
    const offs = ROLE_TABLES.map((t) => localEventBus.on(t, () => setN((v) => v + 1)));
    return () => offs.forEach((off) => off());
  }, []);
  return n;
}

/**
 * Whose masks the screen reads: the signed-in account's; on a paired till, which has no account
 * signed in, the selling turn's (its rights are the masks). Null while nobody is there.
 */
export function masksReader(shopId: string | null, userId: string | null, hasTurn: boolean): { shopId: string; userId: string } | null {
  if (!shopId) return null;
  if (userId) return { shopId, userId };
  return hasTurn ? { shopId, userId: "" } : null;
}

/** The masks for the person at the screen in the current shop; null until read. */
export function useShopMasks(): Masks | null {
  const shopId = useShopStore((s) => s.shopId);
  const ownerId = useShopStore((s) => s.shop?.owner_id ?? null);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const turnRights = useShopRightsStore((s) => (shopId ? (s.byShop[shopId] ?? null) : null));
  const [known, setKnown] = useState<{ key: string; masks: Masks } | null>(null);
  const reader = masksReader(shopId, userId, turnRights !== null);
  const key = `${shopId}|${reader?.userId ?? null}|${String(ownerId)}`;
  const changes = useRoleTableChanges();
  useEffect(() => {
    if (!reader) return;
    let live = true;
    void loadMasks(reader.shopId, reader.userId, isShopOwner()).then((masks) => live && setKnown({ key, masks }));
    return () => {
      live = false;
    };
  }, [shopId, userId, key, turnRights, changes]);
  return known && known.key === key ? known.masks : null;
}

/** Where this page runs. */
export function useNavPlace(): NavPlace {
  const till = useHasTillSession();
  return { desktop: isDesktop(), till };
}

/**
 * Whether a section opens for the person here: the side menu's rule, for every card, link and button
 * that leads to a section, so that none leads to a lock screen. False while the masks are read.
 */
export function useSectionOpener(): (id: string) => boolean {
  const masks = useShopMasks();
  const place = useNavPlace();
  return (id) => SectionAccess.state(id, masks, place) === "open";
}

/** "open", "waiting" while the masks are being read, or "locked". */
export function useSectionAccess(id: string): "open" | "waiting" | "locked" {
  return SectionAccess.state(id, useShopMasks(), useNavPlace());
}

/** The name of the person's role in a shop: the seller's in a selling turn, else the local role row's. */
export async function roleName(shopId: string, userId: string, db?: HostDbAdapter): Promise<string | null> {
  const turn = ShopRightsActions.get(shopId);
  if (turn) return turn.roleName ?? turn.role;
  if (!isDesktop() && !db) return null;
  try {
    const rows = await (db ?? new HostDbAdapter()).query(
      `SELECT r.name AS name FROM user_shop_roles usr JOIN roles r ON r.id = usr.role_id
        WHERE usr.user_id = ? AND usr.shop_id = ? AND usr.deleted_at IS NULL AND r.deleted_at IS NULL LIMIT 1`,
      [userId, shopId],
    );
    const name = rows[0]?.name;
    return typeof name === "string" && name !== "" ? name : null;
  } catch {
    return null;
  }
}

export function useRoleName(): string | null {
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const turnRights = useShopRightsStore((s) => (shopId ? (s.byShop[shopId] ?? null) : null));
  const [name, setName] = useState<string | null>(null);
  const changes = useRoleTableChanges();
  useEffect(() => {
    if (!shopId || !userId) return;
    let live = true;
    void roleName(shopId, userId).then((n) => live && setName(n));
    return () => {
      live = false;
    };
  }, [shopId, userId, turnRights, changes]);
  return name;
}

/** Keeps the start-up data in step with the shop, the person, the sync engine's readiness and the role tables. */
export function useDashboardStartup(): void {
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const readiness = useSyncStatusStore((s) => (s.status ? `${s.status.shopId}|${s.status.readiness}` : null));
  const changes = useRoleTableChanges();
  useEffect(() => {
    if (!userId || !isDesktop()) return;
    void StartupActions.load();
  }, [shopId, userId, readiness, changes]);
}
