// Over the back office when the person's session has ended while they were in it: signing in again
// goes through a full sign-out, so nothing of the old session stays behind.
import { useNavigate } from "react-router";
import { log } from "../log";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { SESSION_NOTICE_COPY, sessionNoticeShown } from "./sessionNotice";
import { Auth, useSignOutStore } from "../app/sessionLifecycle";
import { useHasTillSession } from "./useTill";

export function SessionExpiredNotice() {
  const authLoaded = useAuthStore((s) => s.authLoaded);
  const hasSession = useAuthStore((s) => s.session !== null);
  const signingOut = useSignOutStore((s) => s.isSigningOut);
  const pairedTill = useHasTillSession();
  const navigate = useNavigate();
  if (!sessionNoticeShown({ authLoaded, hasSession, signingOut, pairedTill })) return null;
  const signIn = () => {
    Auth.signoutNow((to) => void navigate(to, { replace: true })).catch((e) => log.error("Signing out for a new sign-in failed", e));
  };
  return (
    <Dialog title={SESSION_NOTICE_COPY.title} actions={<Button autoFocus onClick={signIn}>{SESSION_NOTICE_COPY.signIn}</Button>}>
      <p>{SESSION_NOTICE_COPY.body}</p>
    </Dialog>
  );
}
