// A payment reminder on an unpaid sale's or purchase's detail: set one (due in DEFAULT_REMINDER_DAYS
// unless another day is chosen), move its due day, or remove it. The remind day is the day before.
// A detail that already read the reminder (the server's copy of an old sale, or any sale in a browser,
// where there is no local database) hands it in; otherwise it is read from this till.
import { useEffect, useState } from "react";
import { log } from "../log";
import { Reminders } from "../selling/recordRules";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { RemindersRepo, newReminderDays, type ReminderType } from "./RemindersRepo";
import "./customers.css";
import { PlainError } from "../api/errors";

interface Props {
  shopId: string;
  type: ReminderType;
  /** The sale's or purchase's id. */
  targetId: string;
  /** The reminder as the caller read it (null: none); left out, it is read here. */
  known?: { id: string; due_on: string } | null;
}

export function ReminderSection({ shopId, type, targetId, known }: Props) {
  const [current, setCurrent] = useState<{ id: string; due_on: string } | null>(null);
  const [due, setDue] = useState(newReminderDays().due_on);
  const [busy, setBusy] = useState(false);
  const target = { type, id: targetId };
  const knownId = known === undefined ? undefined : (known?.id ?? null);
  useEffect(() => {
    const show = (r: { id: string; due_on: string } | null) => {
      setCurrent(r);
      setDue(r ? r.due_on : newReminderDays().due_on);
    };
    if (known !== undefined) return show(known);
    let live = true;
    RemindersRepo.of(shopId, { type, id: targetId }).then(
      (r) => live && show(r),
      (e) => log.error("Failed to load reminder", e),
    );
    return () => {
      live = false;
    };
  }, [shopId, type, targetId, knownId, known?.due_on]);
  const run = async (f: () => Promise<void>) => {
    setBusy(true);
    try {
      await f();
    } catch (e) {
      showToast(PlainError.own(e), "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="customers-reminder" aria-label="Reminder">
      <h3>Reminder</h3>
      <label className="customers-field">
        Due on
        <input type="date" value={due} onChange={(e) => setDue(e.target.value)} />
        {due ? <span className="customers-muted">Reminds on {Reminders.remindOn(due)}</span> : null}
      </label>
      <div className="customers-actions">
        {current ? (
          <>
            <Button busy={busy} disabled={!due || due === current.due_on} onClick={() => void run(async () => (await RemindersRepo.change(shopId, target, current.id, due), setCurrent({ ...current, due_on: due })))}>
              Change
            </Button>
            <Button variant="secondary" busy={busy} onClick={() => void run(async () => (await RemindersRepo.remove(shopId, target, current.id), setCurrent(null)))}>
              Remove
            </Button>
          </>
        ) : (
          <Button
            busy={busy}
            disabled={!due}
            onClick={() => void run(async () => setCurrent({ id: await RemindersRepo.create(shopId, target, { due_on: due, remind_on: Reminders.remindOn(due) }), due_on: due }))}
          >
            Set reminder
          </Button>
        )}
      </div>
    </section>
  );
}
