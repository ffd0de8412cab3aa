import { useEffect } from "react";
import { Link } from "react-router";
import { Button } from "../ui/Button";
import { log } from "../log";
import { AuthFrame } from "./AuthFrame";
import { TillBoot } from "./tillBoot";
import { TillPairing, useTillPairingStore, type TillPairingState } from "./tillPairing";
import { TillRules } from "./tillRules";
import "./till.css";

export const TILL_SETUP_STEPS = [
  "On your own phone or computer, open Brenvik.",
  "Go to Activity, then Add a till.",
  "Type this code, name the till and pick where it is.",
] as const;

function startPairing(): void {
  TillBoot.load()
    .then(() => TillPairing.start(TillBoot.platform(), () => void TillBoot.enter()))
    .catch((e) => log.error("Starting the pairing failed", e));
}

/** The set-up page's text for a pairing state: the code line and the line under the steps. */
export function tillSetupLines(s: Pick<TillPairingState, "status" | "code" | "error">): { code: string; status: string | null; canRestart: boolean } {
  const code = s.code ? TillRules.showCode(s.code) : s.status === "starting" ? "Getting a code…" : "No code yet";
  let status: string | null = null;
  if (s.error) status = s.error;
  else if (s.status === "waiting") status = "Waiting for approval…";
  else if (s.status === "paired") status = "Paired. Opening the till…";
  return { code, status, canRestart: s.status === "error" || s.status === "expired" };
}

/** "/till-setup": this computer asks for a pairing code and waits for the owner to add it. */
export function TillSetupScreen() {
  const state = useTillPairingStore();
  useEffect(() => {
    startPairing();
    return () => TillPairing.stop();
  }, []);
  const lines = tillSetupLines(state);
  const failed = state.status === "error" || state.status === "expired";
  return (
    <AuthFrame>
      <section className="till-card" aria-labelledby="till-setup-title">
        <h1 id="till-setup-title">Set up as a shop till</h1>
        <p className="muted">This computer will sign in as the shop, not as a person. Staff sell on it with their PIN.</p>
        <p className="till-code" aria-label="Pairing code" aria-live="polite" data-state={state.status}>
          {lines.code}
        </p>
        <ol className="till-steps">
          {TILL_SETUP_STEPS.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
        {lines.status ? (
          <p className={failed ? "till-error" : "till-status"} role={failed ? "alert" : "status"}>
            {lines.status}
          </p>
        ) : null}
        {lines.canRestart ? <Button onClick={startPairing}>Get a new code</Button> : null}
        <Link to="/signin" className="till-back">
          Back to sign in
        </Link>
      </section>
    </AuthFrame>
  );
}
