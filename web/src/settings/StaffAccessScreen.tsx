// "Staff Access": when each member may use the POS. The owner's row is locked; the others open an
// editor for anyone who may change staff.
import { useCallback, useEffect, useState } from "react";
import { isDesktop } from "../native/bridge";
import { useShopStore } from "../identity/shopStore";
import { localEventBus } from "../db/buses";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { SettingsField } from "./SettingsField";
import { SettingsPage } from "./SettingsPage";
import { StaffAccessRepo } from "./staffAccessRepo";
import { ACCESS_TYPE_OPTIONS, STAFF_ACCESS_TEXTS, accessFields, accessText, editorOf, initialsOf, type AccessEditor, type AccessEditorType, type StaffAccessRow } from "./staffAccessRules";
import { PlainError } from "../api/errors";

const UPDATE = 4;
const messageOf = (e: unknown, fallback: string) => (e instanceof Error ? PlainError.own(e, fallback) : fallback);

export function StaffAccessScreen({ onBack }: { onBack(): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const staffMask = useResourceMask("staff");
  const canEdit = staffMask !== null && (staffMask & UPDATE) !== 0;
  const [rows, setRows] = useState<StaffAccessRow[] | null>(null);
  const [open, setOpen] = useState<{ row: StaffAccessRow; editor: AccessEditor } | null>(null);
  const [saving, setSaving] = useState(false);

  const load = useCallback(() => {
    if (!shopId) return;
    StaffAccessRepo.list(shopId).then(setRows, (e: unknown) => showToast(messageOf(e, STAFF_ACCESS_TEXTS.readFailed), "error"));
  }, [shopId]);
  useEffect(() => {
    load();
    return localEventBus.on("staff_access_hours", load);
  }, [load]);

  const save = async () => {
    if (!shopId || !open) return;
    setSaving(true);
    try {
      const saved = await StaffAccessRepo.save(shopId, open.row, accessFields(open.editor));
      setRows((r) => r && r.map((x) => (x.user_id === saved.user_id ? saved : x)));
      setOpen(null);
    } catch (e) {
      showToast(messageOf(e, STAFF_ACCESS_TEXTS.saveFailed), "error");
    } finally {
      setSaving(false);
    }
  };
  const setEditor = (patch: Partial<AccessEditor>) => setOpen((o) => o && { ...o, editor: { ...o.editor, ...patch } });

  return (
    <SettingsPage title="Staff Access" subtitle="Control when each staff member can access the POS" onBack={onBack} actions={<Button variant="secondary" onClick={load}>Refresh</Button>}>
      <section className="settings-card" aria-label="Staff Members">
        <p className="settings-muted">
          By default, all staff can only access the POS during your shop's opening hours. You can give individual staff members a custom time window or unrestricted access.
        </p>
        {isDesktop() ? <p className="settings-muted">This feature is temporarily unavailable on desktop.</p> : null}
        <h2>Staff Members</h2>
        <ul className="settings-list">
          {(rows ?? []).map((r) => (
            <li key={r.user_id}>
              <button type="button" className="settings-row-button" disabled={r.is_owner || !canEdit} onClick={() => setOpen({ row: r, editor: editorOf(r) })}>
                <span className="staff-initials" aria-hidden="true">{initialsOf(r.full_name)}</span>
                <span className="settings-grow">
                  <strong>{r.full_name}</strong>
                  <br />
                  <span className="settings-muted">{r.role_name}</span>
                </span>
                <span>{r.is_owner ? "🔒 " : ""}{accessText(r)}</span>
              </button>
            </li>
          ))}
        </ul>
      </section>
      {open ? (
        <Dialog
          title="Edit access"
          onDismiss={() => setOpen(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setOpen(null)}>Cancel</Button>
              <Button onClick={() => void save()} busy={saving}>{saving ? "Saving…" : "Save changes"}</Button>
            </>
          }
        >
          <p><strong>{open.row.full_name}</strong></p>
          <label className="settings-field">
            <span>Access type</span>
            <select aria-label="Select access type" value={open.editor.type} onChange={(e) => setEditor({ type: e.target.value as AccessEditorType })}>
              {ACCESS_TYPE_OPTIONS.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
            </select>
          </label>
          {open.editor.type === "specific" ? (
            <div className="settings-field">
              <span>Access window</span>
              <div className="settings-choices">
                <SettingsField label="From" type="time" value={open.editor.starts_at} onValue={(starts_at) => setEditor({ starts_at })} />
                <SettingsField label="Until" type="time" value={open.editor.ends_at} onValue={(ends_at) => setEditor({ ends_at })} />
              </div>
            </div>
          ) : null}
        </Dialog>
      ) : null}
    </SettingsPage>
  );
}
