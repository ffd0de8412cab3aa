import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { useBootStore } from "../db/bootState";
import { useAuthStore } from "../state/auth";
import { useHasTillSession } from "../identity/useTill";
import { isDesktop } from "../native/bridge";
import { syncSession } from "../sync/desktopSync";
import { Button } from "../ui/Button";
import { log } from "../log";
import { retryBoot } from "./lifecycle";
import { AppUpdateCard } from "../updates/AppUpdateCard";
import "./startScreen.css";

export function Logo() {
  return (
    <svg className="logo" viewBox="0 0 64 64" width="72" height="72" aria-hidden="true">
      <rect x="4" y="4" width="56" height="56" rx="14" fill="#3ddc84" />
      <path d="M22 16h14a10 10 0 0 1 3 19.5A10 10 0 0 1 36 48H22z" fill="#212521" />
    </svg>
  );
}

/** The boot failed: say so, and offer to run it again. */
function BootFailed({ detail }: { detail: string }) {
  const [retrying, setRetrying] = useState(false);
  const onRetry = () => {
    setRetrying(true);
    retryBoot()
      .catch((e) => log.error("Retrying the boot failed", e))
      .finally(() => setRetrying(false));
  };
  return (
    <div className="start-failed" role="alert">
      <p className="start-failed-title">Brenvik POS could not get ready on this computer.</p>
      <p className="muted start-failed-detail">{detail}</p>
      <Button busy={retrying} onClick={onRetry}>
        Try again
      </Button>
    </div>
  );
}

/** Logo, brand, tagline, and what the boot is doing with a progress line, or why it failed. */
export function StartScreen() {
  const splash = useAuthStore((s) => s.splashMessage);
  const failure = useBootStore((s) => s.failure);
  return <StartScreenView splash={splash} failure={failure} />;
}

export function StartScreenView({ splash, failure }: { splash: string | null; failure: string | null }) {
  return (
    <main className="screen center start" data-testid="start-screen">
      <Logo />
      <h1>Brenvik POS</h1>
      <p className="muted">A POS and local marketplace built for every shop in your city</p>
      {failure !== null ? (
        <BootFailed detail={failure} />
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
 * everyone else to sign-in; until loading has finished the start screen stands in for the page.
 */
export function RedirectGuard({ location, children }: { location: "auth" | "dashboard"; children: React.ReactNode }) {
  const authLoaded = useAuthStore((s) => s.authLoaded);
  const syncLoaded = useAuthStore((s) => s.syncLoaded);
  const tillSession = useHasTillSession();
  // A paired till counts as signed in.
  const hasSession = useAuthStore((s) => s.hasSession) || tillSession;
  const databaseUserId = useAuthStore((s) => s.databaseUserId);
  const navigate = useNavigate();
  // A dashboard page waits until the person's own database is open: right after sign-in the page is
  // still on the guest database for a moment, and the lifecycle switches and reloads it.
  const databaseWait = location === "dashboard" && hasSession && isDesktop() && databaseUserId !== syncSession()?.userId;
  const loaded = authLoaded && syncLoaded && !databaseWait;
  useEffect(() => {
    if (!loaded) return;
    if (location === "auth" && hasSession) navigate("/dashboard", { replace: true });
    if (location === "dashboard" && !hasSession) navigate("/signin", { replace: true });
  }, [loaded, hasSession, location, navigate]);
  if (!loaded) return <StartScreen />;
  // Both page shells (signed out and signed in) carry the update card.
  return (
    <>
      {children}
      <AppUpdateCard />
    </>
  );
}
