import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { showToast } from "../ui/toast";
import { AuthFrame } from "./AuthFrame";
import { finishWebOAuth } from "./providerSignIn";

/** Where a browser tab's provider sign-in comes back: checks the state, then exchanges the code. */
export function OAuthReturnPage() {
  const navigate = useNavigate();
  const once = useRef(false);
  useEffect(() => {
    if (once.current) return;
    once.current = true;
    void finishWebOAuth({ toast: showToast, navigate: (p) => navigate(p, { replace: true }) }, window.location.href);
  }, [navigate]);
  return (
    <AuthFrame>
      <div className="auth-card" aria-busy="true">
        <h1>Finishing sign-in</h1>
      </div>
    </AuthFrame>
  );
}
