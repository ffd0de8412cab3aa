// The not-found page. The maker's company pages are not part of the program: "Contact support" opens
// the support form, and in the desktop program, which shows no outside pages, the About and Security
// links are left out (a browser keeps them).
import { Link } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { isDesktop } from "../native/bridge";
import { SupportDialog } from "../shopSetup/SupportDialog";
import { SupportActions } from "../shopSetup/supportStore";
import { Button } from "../ui/Button";
import { showToast, ToastHost } from "../ui/toast";

export function NotFound() {
  const shopId = useShopStore((s) => s.shopId);
  const desktop = isDesktop();
  const contact = () => {
    const refused = SupportActions.openFor(shopId);
    if (refused) showToast(refused, "error");
  };
  return (
    <main className="screen center">
      <p className="muted">Error 404</p>
      <h1>Page not found.</h1>
      <p>This page doesn't exist or may have been moved. Check the URL or head back to the dashboard.</p>
      <div className="row">
        <Link className="button" to="/">
          Go to Dashboard
        </Link>
        <Button variant="secondary" onClick={contact}>
          Contact support
        </Button>
      </div>
      <footer className="row muted">
        <Link to="/">Features</Link>
        {desktop ? null : (
          <>
            <a href="/company/about">About</a>
            <a href="/legal/security">Security</a>
          </>
        )}
      </footer>
      <SupportDialog />
      <ToastHost />
    </main>
  );
}
