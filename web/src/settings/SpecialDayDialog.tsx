// The special-day form ("Add exception" or "Edit exception"): a reason, the dates, closed or custom
// hours. The checks run before anything is sent; a refused save keeps what was typed.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { formFieldError, type SpecialDayForm, type SpecialDayType } from "./shopHoursRules";

export function SpecialDayDialog({ initial, onSave, onDelete, onClose }: {
  initial: SpecialDayForm;
  onSave(form: SpecialDayForm): Promise<boolean>;
  onDelete?: () => void;
  onClose(): void;
}) {
  const [form, setForm] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const editing = initial.id !== null;
  const set = (patch: Partial<SpecialDayForm>) => setForm((f) => ({ ...f, ...patch }));

  const save = async () => {
    const problem = formFieldError(form);
    setError(problem);
    if (problem) return;
    setSaving(true);
    const done = await onSave(form);
    setSaving(false);
    if (done) onClose();
  };

  return (
    <Dialog
      title={editing ? "Edit exception" : "Add exception"}
      onDismiss={onClose}
      actions={
        <>
          {editing && onDelete ? (
            <Button variant="danger" onClick={onDelete}>
              Delete exception
            </Button>
          ) : null}
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={() => void save()} busy={saving}>
            {saving ? "Saving…" : editing ? "Save changes" : "Add exception"}
          </Button>
        </>
      }
    >
      <div className="settings-card" style={{ border: 0, padding: 0, background: "transparent" }}>
        <label className="settings-field">
          <span>Reason</span>
          <input value={form.reason} maxLength={120} placeholder="e.g. Christmas Day, Public Holiday" aria-label="Reason" onChange={(e) => set({ reason: e.target.value })} />
        </label>
        <div className="settings-choices">
          <label className="settings-field">
            <span>Start date</span>
            <input type="date" aria-label="Start date" value={form.startDate} onChange={(e) => set({ startDate: e.target.value })} />
          </label>
          <label className="settings-field">
            <span>End date</span>
            <input type="date" aria-label="End date" value={form.endDate} onChange={(e) => set({ endDate: e.target.value })} />
          </label>
        </div>
        <label className="settings-field">
          <span>Select type</span>
          <select aria-label="Select type" value={form.type} onChange={(e) => set({ type: e.target.value as SpecialDayType })}>
            <option value="closed">Closed all day</option>
            <option value="custom_hours">Custom hours</option>
          </select>
        </label>
        {form.type === "custom_hours" ? (
          <div className="settings-choices">
            <label className="settings-field">
              <span>Opens at </span>
              <input type="time" aria-label="Opens at" value={form.opens_at} onChange={(e) => set({ opens_at: e.target.value })} />
            </label>
            <label className="settings-field">
              <span>Closes at </span>
              <input type="time" aria-label="Closes at" value={form.closes_at} onChange={(e) => set({ closes_at: e.target.value })} />
            </label>
          </div>
        ) : null}
        {error ? <p className="settings-error" role="alert">{error}</p> : null}
      </div>
    </Dialog>
  );
}
