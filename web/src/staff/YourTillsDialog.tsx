// "Your tills": which paired tills this person's name shows on and for how long, their PIN and the
// shuffled keypad. Rendered once near the root; the account menu opens it with YourTillsActions.open().
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { PinRules, type PinPerson } from "./pinRules";
import { PINS_COPY } from "./pinWords";
import { PinActions, pinUserId, usePinsStore, type PinsState } from "./pinsStore";
import { YOUR_TILLS_CHOICES, YOUR_TILLS_COPY, YourTillsRules } from "./yourTills";
import { YourTillsActions, useYourTillsStore, type YourTillsState } from "./yourTillsStore";
import "./staff.css";

export function YourTillsDialogHost() {
  const t = useYourTillsStore();
  const pins = usePinsStore();
  return <YourTillsView t={t} pins={pins} me={PinRules.me(pins.status, pinUserId())} />;
}

/** The dialog for a state; the host above feeds it from the holders. */
export function YourTillsView({ t, pins, me }: { t: YourTillsState; pins: PinsState; me: PinPerson | null }) {
  if (!t.isOpen) return null;
  const row = YourTillsRules.pinRow(pins.status, me, pins.isLoading, pins.loadError);
  const known = pins.status !== null && !pins.isLoading;
  const now = new Date();
  return (
    <Dialog
      title={YOUR_TILLS_COPY.title}
      onDismiss={() => YourTillsActions.close()}
      actions={<Button onClick={() => YourTillsActions.close()}>{YOUR_TILLS_COPY.close}</Button>}
    >
      <p>{YOUR_TILLS_COPY.why}</p>
      <h3>{YOUR_TILLS_COPY.tills}</h3>
      {t.error ? (
        <p className="pin-error" role="alert">
          {t.error}{" "}
          <Button variant="quiet" onClick={() => void YourTillsActions.load()}>
            {YOUR_TILLS_COPY.retry}
          </Button>
        </p>
      ) : null}
      {t.tills && t.tills.length === 0 ? <p>{YOUR_TILLS_COPY.none}</p> : null}
      <ul className="tills-list">
        {(t.tills ?? []).map((till) => (
          <li key={till.id} className="tills-row">
            <div>
              {YourTillsRules.name(till)}
              <small>
                {YourTillsRules.line(till, now)}
                {till.selling ? ` · ${YOUR_TILLS_COPY.sellingNow}` : ""}
              </small>
            </div>
            {till.allowed ? (
              <Button variant="secondary" busy={t.busyId === till.id} disabled={t.busyId !== null} onClick={() => void YourTillsActions.remove(till.id)}
                aria-label={`${YOUR_TILLS_COPY.remove} ${till.name}`}>
                {YOUR_TILLS_COPY.remove}
              </Button>
            ) : (
              <div className="tills-choices" role="group" aria-label={`Add ${till.name}`}>
                {YOUR_TILLS_CHOICES.map((c) => (
                  <Button key={c.hours} variant="secondary" disabled={t.busyId !== null} onClick={() => void YourTillsActions.allow(till.id, c.hours)}>
                    {c.label}
                  </Button>
                ))}
              </div>
            )}
          </li>
        ))}
      </ul>
      <div className="tills-pin">
        <div>
          {YOUR_TILLS_COPY.pin}
          <small>{row.line}</small>
        </div>
        {row.action ? (
          <Button variant="secondary" onClick={() => (row.action === "retry" ? void PinActions.load() : PinActions.openMine())}>
            {row.label}
          </Button>
        ) : null}
      </div>
      <label className="tills-switch">
        <input
          type="checkbox"
          checked={me?.shuffle ?? false}
          disabled={!known || !me?.hasPin || pins.isSavingKeypad}
          onChange={(e) => void PinActions.setShuffle(e.target.checked)}
        />
        <span>
          {PINS_COPY.shuffle}
          <small>{pins.keypadError ?? (known && !me?.hasPin ? PINS_COPY.shuffleNeedsPin : PINS_COPY.shuffleWhy)}</small>
        </span>
      </label>
    </Dialog>
  );
}
