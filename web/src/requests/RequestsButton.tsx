// The header's way to the requests: always in sight, with the number waiting on the person at the
// screen. Shown only when someone is there to have requests (on a till, while a member sells).
import { ASKS_COPY } from "./askRules";
import { AskCardActions, AsksActions, useAsksStore } from "./asksStore";

export function RequestsButton() {
  const personId = useAsksStore((s) => s.personId);
  const waiting = useAsksStore((s) => s.waitingOnMe);
  const open = useAsksStore((s) => s.isListOpen || s.cardId !== null);
  if (!personId) return null;
  const say = waiting > 0 ? `${ASKS_COPY.count(waiting)} waiting on you` : undefined;
  return (
    <button
      type="button"
      className="asks-header-button"
      aria-expanded={open}
      title={say}
      onClick={() => (open ? (AskCardActions.close(), AsksActions.closeList()) : AsksActions.openList())}
    >
      {ASKS_COPY.title}
      {waiting > 0 ? <span className="asks-badge" aria-label={say}>{waiting}</span> : null}
    </button>
  );
}
