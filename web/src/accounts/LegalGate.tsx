// The blocking dialog over the back office while terms wait for agreement (never on a paired till).
import { useState } from "react";
import { useNavigate } from "react-router";
import { Auth } from "../app/sessionLifecycle";
import { useTillStore } from "../identity/tillStore";
import { openOutside } from "../native/openOutside";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { LegalGateActions, useLegalGate } from "./legalGate";
import { LEGAL_TEXTS, LegalRules, THIS_LEGAL_APP } from "./legalRules";
import "./accounts.css";

export function LegalGate() {
  const signedIn = useAuthStore((s) => s.session !== null);
  const pairedTill = useTillStore((s) => s.session !== null);
  const gate = useLegalGate(THIS_LEGAL_APP, LegalRules.applies(signedIn, pairedTill));
  const [ticked, setTicked] = useState(false);
  const navigate = useNavigate();
  const docs = LegalRules.pending(gate.overview);
  if (docs.length === 0) return null;
  const agree = async () => {
    await LegalGateActions.accept(THIS_LEGAL_APP);
    setTicked(false);
  };
  return (
    <Dialog
      title={gate.isFirstTime ? LEGAL_TEXTS.firstTitle : LEGAL_TEXTS.updateTitle}
      actions={
        <>
          <Button variant="secondary" onClick={() => void Auth.signoutNow((to) => navigate(to))}>
            {LEGAL_TEXTS.signOut}
          </Button>
          <Button disabled={!ticked} busy={gate.busy} onClick={() => void agree()}>
            {LEGAL_TEXTS.agree}
          </Button>
        </>
      }
    >
      <p>{gate.isFirstTime ? LEGAL_TEXTS.firstBody : LEGAL_TEXTS.updateBody}</p>
      <ul className="legal-docs">
        {docs.map((d) => (
          <li key={d.type}>
            <strong>{d.title}</strong>
            <p className="profile-muted">{LegalRules.note(d, gate.isFirstTime)}</p>
            {LegalRules.safeUrl(d.url) ? (
              <button type="button" className="profile-link" onClick={() => void openOutside(d.url)}>
                Read the {d.title}
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      <label className="legal-agree">
        <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
        <span>{LegalRules.agreement(docs)}</span>
      </label>
      {gate.error ? <p className="profile-error">{gate.error}</p> : null}
    </Dialog>
  );
}
