// The shop chooser's invitations: each shop that invited the person, with "Decline" and "Accept".
// Loaded each time the view opens; `onOpenShop` switches to a shop just joined.
import { useEffect } from "react";
import { Button } from "../ui/Button";
import { INVITE_TEXTS, InviteBadge, type PendingInvite } from "./inviteRules";
import { InviteActions, useInvitesStore } from "./invitesStore";
import "./accounts.css";

function InviteRow({ invite, onOpenShop }: { invite: PendingInvite; onOpenShop: (shopId: string) => Promise<void> | void }) {
  const accepting = useInvitesStore((s) => s.processingAcceptIds.has(invite.id));
  const declining = useInvitesStore((s) => s.processingDeclineIds.has(invite.id));
  const name = invite.shop_name || INVITE_TEXTS.unknownShop;
  return (
    <li className="invite-row">
      <span className={`invite-badge invite-badge-${InviteBadge.colour(invite.shop_name)}`} aria-hidden="true">
        {InviteBadge.letter(invite.shop_name)}
      </span>
      <span className="invite-text">
        <strong>{name}</strong>
        {invite.role_name ? <span className="profile-muted">{invite.role_name}</span> : null}
      </span>
      <Button variant="secondary" disabled={accepting || declining} busy={declining} onClick={() => void InviteActions.decline(invite)}>
        Decline
      </Button>
      <Button disabled={accepting || declining} busy={accepting} onClick={() => void InviteActions.accept(invite, onOpenShop)}>
        Accept
      </Button>
    </li>
  );
}

export function InvitesView({ onOpenShop }: { onOpenShop: (shopId: string) => Promise<void> | void }) {
  const { invites, isLoading, isRefreshing, error } = useInvitesStore();
  useEffect(() => void InviteActions.load(), []);
  return (
    <section className="invites-view" aria-label="Invites">
      <header className="invites-head">
        <Button variant="quiet" busy={isRefreshing} onClick={() => void InviteActions.load(true)}>
          Refresh
        </Button>
      </header>
      {isLoading && invites.length === 0 ? <p className="profile-muted">Loading invites…</p> : null}
      {!isLoading && invites.length === 0 && !error ? <p className="profile-muted">No invites right now.</p> : null}
      <ul className="invites-list">
        {invites.map((i) => (
          <InviteRow key={i.id} invite={i} onOpenShop={onOpenShop} />
        ))}
      </ul>
      {error ? <p className="profile-error">{error}</p> : null}
    </section>
  );
}
