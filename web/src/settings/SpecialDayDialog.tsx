// The special-day form ("Add exception" or "Edit exception"): a reason, the dates, closed or custom
// hours. The checks run before anything is sent; a refused save keeps what was typed.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { SettingsField } from "./SettingsField";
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
        <SettingsField label="Reason" value={form.reason} maxLength={120} placeholder="e.g. Christmas Day, Public Holiday" onValue={(reason) => set({ reason })} />
        <div className="settings-choices">
          <SettingsField label="Start date" type="date" value={form.startDate} onValue={(startDate) => set({ startDate })} />
          <SettingsField label="End date" type="date" value={form.endDate} onValue={(endDate) => set({ endDate })} />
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
            <SettingsField label="Opens at " type="time" value={form.opens_at} onValue={(opens_at) => set({ opens_at })} />
            <SettingsField label="Closes at " type="time" value={form.closes_at} onValue={(closes_at) => set({ closes_at })} />
          </div>
        ) : null}
        {error ? <p className="settings-error" role="alert">{error}</p> : null}
      </div>
    </Dialog>
  );
}
