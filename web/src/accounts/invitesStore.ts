// The invitations view's state and actions: load (the server, else this computer's copy), accept and
// decline, each invitation handled once at a time. Page thread only.
import { create } from "zustand";
import { InvitesApi, ShopsApi } from "../api/endpoints";
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { Connectivity } from "../identity/session";
import { log } from "../log";
import { isDesktop } from "../native/bridge";
import { useAuthStore } from "../state/auth";
import { registerAccountReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { INVITE_TEXTS, InviteAcceptOutcome, invitesFromAnswer, type PendingInvite } from "./inviteRules";

export interface InvitesState {
  invites: PendingInvite[];
  isLoading: boolean;
  isRefreshing: boolean;
  processingAcceptIds: ReadonlySet<string>;
  processingDeclineIds: ReadonlySet<string>;
  /** The last failure's sentence, shown under the list. */
  error: string | null;
}

const initial = (): InvitesState => ({
  invites: [], isLoading: false, isRefreshing: false, processingAcceptIds: new Set(), processingDeclineIds: new Set(), error: null,
});

export const useInvitesStore = create<InvitesState>(() => initial());
registerAccountReset(() => useInvitesStore.setState(initial()));

/** Waited before the shop list is asked once more for a shop just joined. */
export const JOINED_SHOP_RETRY_MS = 1500;

const signedInEmail = () => (useAuthStore.getState().session?.user.email ?? "").trim().toLowerCase();

export const InvitesRemoteRepo = {
  async fetchPendingInvites(): Promise<PendingInvite[]> {
    try {
      return invitesFromAnswer(await InvitesApi.getUserInvites());
    } catch (e) {
      throw new AppError(e instanceof Error ? e.message : String(e), "DB_FETCH_INVITES", e);
    }
  },
  acceptInvite: (inviteId: string, email: string) =>
    ApiClient.request<unknown>(`/v1/invites/${encodeURIComponent(inviteId)}/accept`, { method: "POST", body: { email } }),
  async declineInvite(inviteId: string): Promise<void> {
    try {
      await ApiClient.request<unknown>(`/v1/invites/${encodeURIComponent(inviteId)}`, { method: "DELETE" });
    } catch (e) {
      throw new AppError(e instanceof Error ? e.message : String(e), "DB_DECLINE_INVITE", e);
    }
  },
};

/** This computer's copy of the person's invitations, newest first (no shop or role names). */
async function localInvites(): Promise<PendingInvite[]> {
  const email = signedInEmail();
  if (!email) return [];
  const db = await SQLite.getDb();
  const rows = await db.query(
    "SELECT id, shop_id, created_at FROM invites WHERE lower(trim(email)) = ? AND deleted_at IS NULL ORDER BY created_at DESC",
    [email],
  );
  return rows.map((r) => ({
    id: String(r.id), shop_id: String(r.shop_id ?? ""), created_at: String(r.created_at ?? ""), shop_name: "", invited_by: "", role_name: "",
  }));
}

const withId = (set: ReadonlySet<string>, id: string, on: boolean): ReadonlySet<string> => {
  const next = new Set(set);
  if (on) next.add(id);
  else next.delete(id);
  return next;
};

const busy = (id: string) => {
  const s = useInvitesStore.getState();
  return s.processingAcceptIds.has(id) || s.processingDeclineIds.has(id);
};

const dropShop = (shopId: string) => useInvitesStore.setState((s) => ({ invites: s.invites.filter((i) => i.shop_id !== shopId) }));
const dropInvite = (id: string) => useInvitesStore.setState((s) => ({ invites: s.invites.filter((i) => i.id !== id) }));

async function shopListed(shopId: string): Promise<boolean> {
  const answer = (await ShopsApi.getUserShops({ fresh: true })) as { shops?: Array<{ id?: unknown }> } | Array<{ id?: unknown }> | null;
  const shops = Array.isArray(answer) ? answer : (answer?.shops ?? []);
  return shops.some((s) => s?.id === shopId);
}

export const InviteActions = {
  async load(refresh = false): Promise<void> {
    useInvitesStore.setState(refresh ? { isRefreshing: true, error: null } : { isLoading: true, error: null });
    try {
      let invites: PendingInvite[];
      try {
        invites = await InvitesRemoteRepo.fetchPendingInvites();
      } catch (e) {
        if (!isDesktop()) throw e;
        log.warn("InviteActions.load: the server's list failed, reading this computer's copy", e);
        invites = await localInvites();
      }
      useInvitesStore.setState({ invites });
    } catch (e) {
      log.error("InviteActions.load", e);
      useInvitesStore.setState({ error: INVITE_TEXTS.loadFailed });
    } finally {
      useInvitesStore.setState({ isLoading: false, isRefreshing: false });
    }
  },

  /**
   * Joins the invitation's shop; once the server lists the shop, `openShop` switches to it. Resolves
   * true when the shop was opened.
   */
  async accept(invite: PendingInvite, openShop: (shopId: string) => Promise<void> | void): Promise<boolean> {
    if (busy(invite.id)) return false;
    useInvitesStore.setState((s) => ({ processingAcceptIds: withId(s.processingAcceptIds, invite.id, true), error: null }));
    try {
      if (!Connectivity.isOnline()) throw new AppError(INVITE_TEXTS.offline, "OFFLINE");
      await InvitesRemoteRepo.acceptInvite(invite.id, useAuthStore.getState().session?.user.email ?? "");
    } catch (e) {
      const outcome = InviteAcceptOutcome.describe(e);
      if (outcome.isGone) dropInvite(invite.id);
      useInvitesStore.setState({ error: outcome.message });
      showToast(outcome.message, "error");
      return false;
    } finally {
      useInvitesStore.setState((s) => ({ processingAcceptIds: withId(s.processingAcceptIds, invite.id, false) }));
    }
    dropShop(invite.shop_id);
    showToast(INVITE_TEXTS.joined(invite.shop_name));
    try {
      let listed = await shopListed(invite.shop_id);
      if (!listed) {
        await new Promise((r) => setTimeout(r, JOINED_SHOP_RETRY_MS));
        listed = await shopListed(invite.shop_id);
      }
      if (!listed) {
        showToast(INVITE_TEXTS.notOpened, "error");
        return false;
      }
      await openShop(invite.shop_id);
      return true;
    } catch (e) {
      log.error("InviteActions.accept: opening the shop", e);
      showToast(INVITE_TEXTS.notOpened, "error");
      return false;
    }
  },

  async decline(invite: PendingInvite): Promise<void> {
    if (busy(invite.id)) return;
    useInvitesStore.setState((s) => ({ processingDeclineIds: withId(s.processingDeclineIds, invite.id, true), error: null }));
    try {
      if (!Connectivity.isOnline()) throw new AppError(INVITE_TEXTS.offline, "OFFLINE");
      await InvitesRemoteRepo.declineInvite(invite.id);
      dropShop(invite.shop_id);
      showToast(INVITE_TEXTS.declined);
    } catch (e) {
      if (InviteAcceptOutcome.declineFoundNothing(e)) {
        dropShop(invite.shop_id);
        return;
      }
      log.error("InviteActions.decline", e);
      useInvitesStore.setState({ error: INVITE_TEXTS.declineFailed });
      showToast(INVITE_TEXTS.declineFailed, "error");
    } finally {
      useInvitesStore.setState((s) => ({ processingDeclineIds: withId(s.processingDeclineIds, invite.id, false) }));
    }
  },
};
