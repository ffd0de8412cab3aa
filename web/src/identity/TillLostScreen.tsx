import { useState } from "react";
import { Button } from "../ui/Button";
import { blockingOverlayRef } from "../ui/blockingOverlay";
import { log } from "../log";
import { TillBoot, TillNavigation } from "./tillBoot";
import { TillLogin } from "./tillLogin";
import { TILL_COPY } from "./tillRules";
import { useTillStore, type TillState } from "./tillStore";
import "./till.css";

export interface TillLostLines {
  name: string | null;
  message: string;
  /** "Try again" runs the retry; for a wrong clock it only reloads. */
  tryAgain: "retry" | "reload";
  pairAgain: boolean;
}

/** What the lost-till screen says, or null while the till is not lost. */
export function tillLostLines(s: Pick<TillState, "lost" | "retry" | "session">): TillLostLines | null {
  if (s.lost === null) return null;
  const refused = s.retry === "refused" && s.lost !== "clock";
  let message: string = TILL_COPY[s.lost];
  if (s.retry === "offline") message = TILL_COPY.retryOffline;
  else if (refused) message = TILL_COPY.retryRefused;
  return {
    name: s.session?.deviceName || null,
    message,
    tryAgain: s.lost === "clock" ? "reload" : "retry",
    pairAgain: refused,
  };
}

/** Over everything while the till is lost: what happened, and the way back. */
export function TillLostScreen() {
  const state = useTillStore();
  const [leaving, setLeaving] = useState(false);
  const lines = tillLostLines(state);
  if (!lines) return null;
  const tryAgain = () => {
    if (lines.tryAgain === "reload") return TillNavigation.reload();
    TillLogin.retry()
      .then((ok) => (ok ? TillNavigation.reload() : undefined))
      .catch((e) => log.error("Retrying the till's login failed", e));
  };
  const pairAgain = () => {
    setLeaving(true);
    TillBoot.leave()
      .then(() => TillNavigation.replace("/till-setup"))
      .catch((e) => {
        setLeaving(false);
        log.error("Forgetting the pairing failed", e);
      });
  };
  const busy = state.retry === "busy";
  return (
    <div className="till-lost" ref={blockingOverlayRef} role="alertdialog" aria-modal="true" aria-labelledby="till-lost-title" aria-describedby="till-lost-message">
      <section className="till-card">
        {lines.name ? <p className="muted till-lost-name">{lines.name}</p> : null}
        <h1 id="till-lost-title">{TILL_COPY.lostTitle}</h1>
        <p id="till-lost-message">{lines.message}</p>
        <div className="till-actions">
          <Button busy={busy} onClick={tryAgain}>
            {busy ? "Trying…" : "Try again"}
          </Button>
          {lines.pairAgain ? (
            <Button variant="secondary" busy={leaving} onClick={pairAgain}>
              Pair again
            </Button>
          ) : null}
        </div>
      </section>
    </div>
  );
}
