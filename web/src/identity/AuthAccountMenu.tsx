// The account button on the sign-in frame: once the sign-in state is read and someone is known, their
// profile picture (their initials without one) opens a menu with the picture, their name and e-mail,
// "Go to dashboard" and "Sign out".
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { useLocation, useNavigate } from "react-router";
import { useStartupStore } from "../app/startupStore";
import { log } from "../log";
import { MediaDescriptors } from "../media/descriptors";
import { UnifiedImage } from "../media/UnifiedImage";
import { useAuthStore } from "../state/auth";
import { SellingRules } from "../staff/sellingRules";
import { SignOutDialog } from "../sync/SignOutDialog";
import { Auth, useSignOutStore } from "../app/sessionLifecycle";
import "./authAccountMenu.css";

export const AUTH_MENU_COPY = {
  menu: "Account",
  noName: "Your account",
  dashboard: "Go to dashboard",
  signOut: "Sign out",
  signingOut: "Signing out…",
} as const;

export interface KnownAccount {
  name: string | null;
  email: string;
  /** The profile picture's key from the account's own row; null without one. */
  pictureKey?: string | null;
}

/** Who the frame knows: the account's own row when it is the session's, else the session's user; nobody before the sign-in state is read. */
export function knownAccount(
  authLoaded: boolean,
  user: { id: string; email: string; user_metadata: { full_name?: string; name?: string } } | null,
  row: { id: string; email: string; full_name: string; pfp_key?: string | null } | null,
): KnownAccount | null {
  if (!authLoaded || !user) return null;
  const own = row && row.id === user.id ? row : null;
  const name = own?.full_name.trim() || user.user_metadata.full_name?.trim() || user.user_metadata.name?.trim() || null;
  return { name, email: own?.email || user.email, pictureKey: own?.pfp_key || null };
}

/** The picture, else the initials; the size comes from the place it is shown in. */
function Face({ pictureKey, initials }: { pictureKey: string | null | undefined; initials: string }) {
  const picture = MediaDescriptors.userPfp({ pfp_key: pictureKey, variant: "thumb" });
  return picture ? <UnifiedImage descriptor={picture} alt="" className="auth-account-face" /> : <>{initials}</>;
}

export interface AuthAccountMenuViewProps {
  account: KnownAccount | null;
  open: boolean;
  pathname: string;
  signingOut: boolean;
  menuId?: string;
  onToggle(): void;
  onClose(): void;
  onDashboard(): void;
  onSignOut(): void;
}

/** The button and, while open, the menu (a pop-over on wide windows, a sheet from the bottom on narrow ones). */
export function AuthAccountMenuView(p: AuthAccountMenuViewProps) {
  const listRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (p.open) listRef.current?.querySelector<HTMLButtonElement>("[role=menuitem]")?.focus();
  }, [p.open]);
  if (!p.account) return null;
  const name = p.account.name ?? AUTH_MENU_COPY.noName;
  const initials = SellingRules.initials(name);
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    p.onClose();
  };
  return (
    <div className="auth-account" onKeyDown={onKey}>
      <button
        type="button"
        className="auth-account-button"
        aria-label={AUTH_MENU_COPY.menu}
        aria-haspopup="menu"
        aria-expanded={p.open}
        aria-controls={p.open ? p.menuId : undefined}
        onClick={p.onToggle}
      >
        <span aria-hidden="true" className="auth-account-face-frame">
          <Face pictureKey={p.account.pictureKey} initials={initials} />
        </span>
      </button>
      {p.open ? (
        <>
          <div className="auth-account-scrim" aria-hidden="true" onMouseDown={p.onClose} />
          <div ref={listRef} id={p.menuId} className="auth-account-menu" role="menu" aria-label={AUTH_MENU_COPY.menu}>
            <div className="auth-account-who">
              <span className="auth-account-picture" aria-hidden="true">
                <Face pictureKey={p.account.pictureKey} initials={initials} />
              </span>
              <span className="auth-account-name">{name}</span>
              <span className="auth-account-email">{p.account.email}</span>
            </div>
            {p.pathname === "/dashboard" ? null : (
              <button type="button" role="menuitem" className="auth-account-item" onClick={p.onDashboard}>
                {AUTH_MENU_COPY.dashboard}
              </button>
            )}
            <button type="button" role="menuitem" className="auth-account-item" disabled={p.signingOut} onClick={p.onSignOut}>
              {p.signingOut ? AUTH_MENU_COPY.signingOut : AUTH_MENU_COPY.signOut}
            </button>
          </div>
        </>
      ) : null}
    </div>
  );
}

export function AuthAccountMenu() {
  const authLoaded = useAuthStore((s) => s.authLoaded);
  const user = useAuthStore((s) => s.session?.user ?? null);
  const row = useStartupStore((s) => s.data?.user ?? null);
  const signingOut = useSignOutStore((s) => s.isSigningOut);
  const [open, setOpen] = useState(false);
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const menuId = useId();
  const account = knownAccount(authLoaded, user, row);
  if (!account) return null;
  const go = (to: string) => void navigate(to, { replace: true });
  return (
    <>
      <AuthAccountMenuView
        account={account}
        open={open}
        pathname={pathname}
        signingOut={signingOut}
        menuId={menuId}
        onToggle={() => setOpen((o) => !o)}
        onClose={() => setOpen(false)}
        onDashboard={() => {
          setOpen(false);
          go("/dashboard");
        }}
        onSignOut={() => {
          Auth.signout(go)
            .catch((e) => log.error("Sign-out failed", e))
            .finally(() => setOpen(false));
        }}
      />
      {/* The unsent-changes check asks here too before the person is signed out. */}
      <SignOutDialog />
    </>
  );
}
