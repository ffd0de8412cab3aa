import { useEffect, useState } from "react";
import { Helpers } from "../selling/money";
import type { UnsentSummary } from "../sync/unsent";
import { UnsentText } from "../sync/unsentText";
import { Button } from "../ui/Button";
import { blockingOverlayRef } from "../ui/blockingOverlay";
import { log } from "../log";
import { useShopStore } from "./shopStore";
import { TillNavigation } from "./tillBoot";
import { TillLogin } from "./tillLogin";
import { leaveForSetup, mustAskBeforeLeaving, pairAgainQuestion, tillUnsent } from "./tillPairAgain";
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

/** What the till still holds that Brenvik has not taken, in the sync button's words; none when all is sent. */
export function tillUnsentLines(summary: UnsentSummary | null | undefined, money?: (amount: number) => string): string[] {
  if (!summary) return [];
  const lines: string[] = [];
  if (summary.waiting > 0) {
    lines.push(`${UnsentText.changes(summary.waiting)} not sent yet`);
    lines.push(...summary.shops.filter((s) => s.waiting > 0).map((s) => UnsentText.kinds(s.kinds, money)));
  }
  if (summary.stuck > 0) lines.push(`${UnsentText.changes(summary.stuck)} refused by Brenvik`);
  return lines;
}

/** Over everything while the till is lost: what happened, what it still holds, and the way back. */
export function TillLostScreen() {
  const state = useTillStore();
  const currency = useShopStore((s) => s.currency);
  const [leaving, setLeaving] = useState(false);
  const [unsent, setUnsent] = useState<UnsentSummary | null>(null);
  // Undefined: not asking; otherwise the summary (or null when it could not be read) the question is about.
  const [asking, setAsking] = useState<UnsentSummary | null | undefined>(undefined);
  const isLost = state.lost !== null;
  useEffect(() => {
    if (!isLost) return;
    let live = true;
    void tillUnsent().then((s) => live && setUnsent(s));
    return () => {
      live = false;
    };
  }, [isLost, state.retry]);
  const lines = tillLostLines(state);
  if (!lines) return null;
  const money = (amount: number) => Helpers.currencyFormat(amount, currency);
  const tryAgain = () => {
    if (lines.tryAgain === "reload") return TillNavigation.reload();
    TillLogin.retry()
      .then((ok) => (ok ? TillNavigation.reload() : undefined))
      .catch((e) => log.error("Retrying the till's login failed", e));
  };
  const leave = (keepDatabase: boolean) => {
    setLeaving(true);
    leaveForSetup(keepDatabase).catch((e) => {
      setLeaving(false);
      log.error("Forgetting the pairing failed", e);
    });
  };
  // Counted again at the press: what the screen showed may be older than the last write.
  const pairAgain = () => {
    setLeaving(true);
    void tillUnsent().then((summary) => {
      setUnsent(summary);
      if (!mustAskBeforeLeaving(summary)) return leave(false);
      setLeaving(false);
      setAsking(summary);
    });
  };
  const busy = state.retry === "busy";
  const held = tillUnsentLines(unsent, money);
  const question = asking === undefined ? null : pairAgainQuestion(asking, money);
  return (
    <div className="till-lost" ref={blockingOverlayRef} role="alertdialog" aria-modal="true" aria-labelledby="till-lost-title" aria-describedby="till-lost-message">
      <section className="till-card">
        {lines.name ? <p className="muted till-lost-name">{lines.name}</p> : null}
        <h1 id="till-lost-title">{TILL_COPY.lostTitle}</h1>
        <p id="till-lost-message">{lines.message}</p>
        {held.length > 0 ? (
          <div className="till-lost-unsent" role="group" aria-label="Not sent yet">
            {held.map((line, i) => (
              <p key={i} className={i === 0 ? "till-lost-unsent-head" : undefined}>
                {line}
              </p>
            ))}
          </div>
        ) : null}
        {question ? (
          <div className="till-lost-question" role="group" aria-labelledby="till-lost-question">
            <h2 id="till-lost-question">{question.title}</h2>
            <p>{question.body}</p>
            <div className="till-actions">
              <Button variant="secondary" disabled={leaving} onClick={() => setAsking(undefined)}>
                Cancel
              </Button>
              <Button busy={leaving} onClick={() => leave(true)}>
                Pair again
              </Button>
            </div>
          </div>
        ) : (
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
        )}
      </section>
    </div>
  );
}
