// The dashboard's first question: is this device the person's price checker? Then the kiosk shows
// instead of the dashboard (no shop state, sync, displays or menus), checked once against the server.
import { useEffect, useState, type ReactNode } from "react";
import { Auth } from "./sessionLifecycle";
import { Helpers } from "../selling/money";
import { PriceCheckerHost } from "../selling/PriceCheckerScreen";
import { useAuthStore } from "../state/auth";
import { ToastHost } from "../ui/toast";
import { KioskStart, useKioskStore } from "./kioskStart";
import "./kiosk.css";

export function KioskGate({ children }: { children: ReactNode }) {
  const userId = useAuthStore((s) => s.session?.user.id || null);
  const shop = useKioskStore((s) => s.shop);
  const [resumedFor, setResumedFor] = useState<string | null>(null);
  // Read before the dashboard first renders, so that it never starts a shop's sync for a kiosk.
  if (userId && resumedFor !== userId) {
    KioskStart.resume(userId);
    setResumedFor(userId);
  }
  const shopId = shop?.id ?? null;
  useEffect(() => {
    if (userId && shopId) void KioskStart.confirm(userId, () => window.location.reload());
  }, [userId, shopId]);
  // Without a signed-in person (a paired till) there is no kiosk to resume.
  if (!userId || !shop) return <>{children}</>;
  return (
    <div className="kiosk">
      <PriceCheckerHost
        shop={shop}
        money={(n) => Helpers.currencyFormat(n, shop.currency)}
        onSignOut={() => {
          KioskStart.leave(userId);
          // The kiosk writes nothing, so there are no unsent changes to ask about.
          void Auth.signoutNow();
        }}
      />
      <ToastHost />
    </div>
  );
}
