import { useEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { useAuthStore } from "../state/auth";

export function Logo() {
  return (
    <svg className="logo" viewBox="0 0 64 64" width="72" height="72" aria-hidden="true">
      <rect x="4" y="4" width="56" height="56" rx="14" fill="#3ddc84" />
      <path d="M22 16h14a10 10 0 0 1 3 19.5A10 10 0 0 1 36 48H22z" fill="#212521" />
    </svg>
  );
}

/** Logo, brand, tagline, what the boot is doing, and a progress line while the page loads. */
export function StartScreen() {
  const splash = useAuthStore((s) => s.splashMessage);
  return (
    <main className="screen center start" data-testid="start-screen">
      <Logo />
      <h1>Brenvik POS</h1>
      <p className="muted">A POS and local marketplace built for every shop in your city</p>
      <p className="splash">{splash ?? ""}</p>
      <div className="progress" role="progressbar" aria-busy="true" />
    </main>
  );
}

/** The root route: once sign-in state and the local database are loaded, go on exactly once. */
export function RootRedirect() {
  const authLoaded = useAuthStore((s) => s.authLoaded);
  const syncLoaded = useAuthStore((s) => s.syncLoaded);
  const hasSession = useAuthStore((s) => s.hasSession);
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
  const hasSession = useAuthStore((s) => s.hasSession);
  const navigate = useNavigate();
  const loaded = authLoaded && syncLoaded;
  useEffect(() => {
    if (!loaded) return;
    if (location === "auth" && hasSession) navigate("/dashboard", { replace: true });
    if (location === "dashboard" && !hasSession) navigate("/signin", { replace: true });
  }, [loaded, hasSession, location, navigate]);
  if (!loaded) return <StartScreen />;
  return <>{children}</>;
}
