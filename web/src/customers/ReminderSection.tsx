// A payment reminder on an unpaid sale's or purchase's detail: set one (due in DEFAULT_REMINDER_DAYS
// unless another day is chosen), move its due day, or remove it. The remind day is the day before.
import { useEffect, useState } from "react";
import { Reminders } from "../selling/recordRules";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { RemindersRepo, newReminderDays, type ReminderType } from "./RemindersRepo";

interface Props {
  shopId: string;
  type: ReminderType;
  /** The sale's or purchase's id. */
  targetId: string;
}

export function ReminderSection({ shopId, type, targetId }: Props) {
  const [current, setCurrent] = useState<{ id: string; due_on: string } | null>(null);
  const [due, setDue] = useState(newReminderDays().due_on);
  const [busy, setBusy] = useState(false);
  const target = { type, id: targetId };
  useEffect(() => {
    void RemindersRepo.of(shopId, { type, id: targetId }).then((r) => {
      setCurrent(r);
      if (r) setDue(r.due_on);
    });
  }, [shopId, type, targetId]);
  const run = async (f: () => Promise<void>) => {
    setBusy(true);
    try {
      await f();
    } catch (e) {
      showToast(e instanceof Error ? e.message : String(e), "error");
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
            <Button busy={busy} disabled={!due || due === current.due_on} onClick={() => void run(async () => (await RemindersRepo.change(shopId, current.id, due), setCurrent({ ...current, due_on: due })))}>
              Change
            </Button>
            <Button variant="secondary" busy={busy} onClick={() => void run(async () => (await RemindersRepo.remove(shopId, current.id), setCurrent(null)))}>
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
