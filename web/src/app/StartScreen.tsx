import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { useBootStore } from "../db/bootState";
import { useAuthStore } from "../state/auth";
import { useHasTillSession } from "../identity/useTill";
import { isDesktop } from "../native/bridge";
import { syncSession } from "../sync/desktopSync";
import { Button } from "../ui/Button";
import { log } from "../log";
import { retryBoot, useSignOutStore } from "./sessionLifecycle";
import { AppUpdateCard } from "../updates/AppUpdateCard";
import { APP_BRAND, type AppBrand } from "../shops/brand";
import "./startScreen.css";

export function Logo() {
  return (
    <svg className="logo" viewBox="0 0 64 64" width="72" height="72" aria-hidden="true">
      <rect x="4" y="4" width="56" height="56" rx="14" fill="#3ddc84" />
      <path d="M22 16h14a10 10 0 0 1 3 19.5A10 10 0 0 1 36 48H22z" fill="#212521" />
    </svg>
  );
}

// SQLite's "database or disk is full" (code 13). The native start tells a full disk in its own window;
// this catches one met later on the way to a ready page (a killed run's leftover log, the boot's first
// write), where freeing space and trying again is all the person can do.
const DISK_FULL = /\bdatabase error 13\b|database or disk is full/i;

/** The boot failed: say so, and offer to run it again. */
function BootFailed({ detail, brand }: { detail: string; brand: AppBrand }) {
  const [retrying, setRetrying] = useState(false);
  const onRetry = () => {
    setRetrying(true);
    retryBoot()
      .catch((e) => log.error("Retrying the boot failed", e))
      .finally(() => setRetrying(false));
  };
  return (
    <div className="start-failed" role="alert">
      {DISK_FULL.test(detail) ? (
        <>
          <p className="start-failed-title">The disk is full</p>
          <p>Free some space on the disk that holds the shop's data and try again.</p>
          <p className="muted start-failed-detail">({detail})</p>
        </>
      ) : (
        <>
          <p className="start-failed-title">{brand.fullName} could not get ready on this computer.</p>
          <p className="muted start-failed-detail">{detail}</p>
        </>
      )}
      <Button busy={retrying} onClick={onRetry}>
        Try again
      </Button>
    </div>
  );
}

/** Logo, the edition's name and line, and what the boot is doing with a progress line, or why it failed. */
export function StartScreen() {
  const splash = useAuthStore((s) => s.splashMessage);
  const failure = useBootStore((s) => s.failure);
  return <StartScreenView splash={splash} failure={failure} />;
}

export function StartScreenView({ splash, failure, brand = APP_BRAND }: { splash: string | null; failure: string | null; brand?: AppBrand }) {
  return (
    <main className="screen center start" data-testid="start-screen">
      <Logo />
      <h1>{brand.fullName}</h1>
      <p className="muted">{brand.tagline}</p>
      {failure !== null ? (
        <BootFailed detail={failure} brand={brand} />
      ) : (
        <>
          <p className="splash">{splash ?? ""}</p>
          <div className="progress" role="progressbar" aria-busy="true" aria-label="Getting ready" />
        </>
      )}
    </main>
  );
}

/** The root route: once sign-in state and the local database are loaded, go on exactly once. */
export function RootRedirect() {
  const authLoaded = useAuthStore((s) => s.authLoaded);
  const syncLoaded = useAuthStore((s) => s.syncLoaded);
  const tillSession = useHasTillSession();
  // A paired till counts as signed in.
  const hasSession = useAuthStore((s) => s.hasSession) || tillSession;
  const navigate = useNavigate();
  const location = useLocation();
  const done = useRef(false);
  useEffect(() => {
    if (done.current || !authLoaded || !syncLoaded) return;
    done.current = true;
    const target = hasSession ? "/dashboard" : "/signin";
    if (location.pathname !== target) navigate(target, { replace: true });
  }, [authLoaded, syncLoaded, hasSession, navigate, location.pathname]);
  return <StartScreen />;
}

/**
 * Layout guard: "auth" pages send a signed-in person on to the dashboard, "dashboard" pages send
 * everyone else to sign-in; until loading has finished the start screen stands in for the page. A
 * session that ends while the back office is open, other than by signing out, leaves the person where
 * they are: the session-expired notice asks them to sign in again, so they see why.
 */
export function RedirectGuard({ location, children }: { location: "auth" | "dashboard"; children: React.ReactNode }) {
  const authLoaded = useAuthStore((s) => s.authLoaded);
  const syncLoaded = useAuthStore((s) => s.syncLoaded);
  const tillSession = useHasTillSession();
  // A paired till counts as signed in.
  const hasSession = useAuthStore((s) => s.hasSession) || tillSession;
  const databaseUserId = useAuthStore((s) => s.databaseUserId);
  const signingOut = useSignOutStore((s) => s.isSigningOut);
  const navigate = useNavigate();
  const shownSignedIn = useRef(false);
  // A dashboard page waits until the person's own database is open: right after sign-in the page is
  // still on the guest database for a moment, and the lifecycle switches and reloads it.
  const databaseWait = location === "dashboard" && hasSession && isDesktop() && databaseUserId !== syncSession()?.userId;
  const loaded = authLoaded && syncLoaded && !databaseWait;
  if (loaded && location === "dashboard" && hasSession) shownSignedIn.current = true;
  const leaving = location === "dashboard" && !hasSession && (!shownSignedIn.current || signingOut);
  useEffect(() => {
    if (!loaded) return;
    if (location === "auth" && hasSession) navigate("/dashboard", { replace: true });
    if (leaving) navigate("/signin", { replace: true });
  }, [loaded, hasSession, leaving, location, navigate]);
  if (!loaded || leaving) return <StartScreen />;
  // Both page shells (signed out and signed in) carry the update card.
  return (
    <>
      {children}
      <AppUpdateCard />
    </>
  );
}
