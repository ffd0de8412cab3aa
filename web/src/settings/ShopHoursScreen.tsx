// "Shop Hours": the weekly schedule and the special days (holidays, short days), both kept on the
// server; the till's tables follow by sync. A save sends only the days that changed.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { LocalDays } from "../periods/localDays";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { EditGate } from "./EditGate";
import { SettingsPage } from "./SettingsPage";
import { SpecialDayDialog } from "./SpecialDayDialog";
import { ShopHoursRepo } from "./shopHoursRepo";
import {
  HOURS_TEXTS, changedDays, checkSpecialDay, formOf, newSpecialDayForm, specialDayHoursText, withSaved,
  type DayHours, type SpecialDay, type SpecialDayForm,
} from "./shopHoursRules";
import { PlainError } from "../api/errors";

const UPDATE = 4;
const SHORT_DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const messageOf = (e: unknown) => PlainError.own(e, `${HOURS_TEXTS.saveHoursFailed}.`);
const dayText = (iso: string) => new Date(iso).toLocaleDateString("en-GB", { day: "numeric", month: "short", year: "numeric", timeZone: "UTC" });

export function ShopHoursScreen({ onBack, onOpen }: { onBack(): void; onOpen(section: string): void }) {
  const shopId = useShopStore((s) => s.shopId);
  const [loaded, setLoaded] = useState<DayHours[] | null>(null);
  const [week, setWeek] = useState<DayHours[] | null>(null);
  const [days, setDays] = useState<SpecialDay[] | null>(null);
  const [saving, setSaving] = useState(false);
  const [editing, setEditing] = useState<SpecialDayForm | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);

  useEffect(() => {
    if (!shopId) return;
    ShopHoursRepo.week(shopId).then((w) => (setLoaded(w), setWeek(w)), (e: unknown) => showToast(messageOf(e), "error"));
    ShopHoursRepo.specialDays(shopId).then(setDays, (e: unknown) => showToast(messageOf(e), "error"));
  }, [shopId]);

  const setDay = (day: number, patch: Partial<DayHours>) => setWeek((w) => w && w.map((d) => (d.day === day ? { ...d, ...patch } : d)));

  const saveWeek = async () => {
    if (!shopId || !loaded || !week) return;
    setSaving(true);
    try {
      const hours = changedDays(loaded, week);
      if (hours.length > 0) await ShopHoursRepo.saveDays(shopId, hours);
      setLoaded(week);
      showToast(HOURS_TEXTS.hoursSaved);
    } catch (e) {
      showToast(messageOf(e), "error");
    } finally {
      setSaving(false);
    }
  };

  const saveDay = async (form: SpecialDayForm): Promise<boolean> => {
    if (!shopId || !days) return false;
    try {
      const day = checkSpecialDay(form, days, () => crypto.randomUUID());
      await ShopHoursRepo.saveSpecialDay(shopId, day);
      setDays(withSaved(days, day));
      showToast(HOURS_TEXTS.daysSaved);
      return true;
    } catch (e) {
      showToast(messageOf(e), "error");
      return false;
    }
  };

  const deleteDay = async (id: string) => {
    if (!shopId) return;
    try {
      await ShopHoursRepo.deleteSpecialDay(shopId, id);
      setDays((d) => d && d.filter((x) => x.id !== id));
      showToast(HOURS_TEXTS.dayDeleted);
    } catch (e) {
      showToast(messageOf(e), "error");
    } finally {
      setDeleting(null);
      setEditing(null);
    }
  };

  const addDay = () => {
    if (days && days.length >= 20) showToast(HOURS_TEXTS.tooMany, "error");
    else setEditing(newSpecialDayForm(LocalDays.today()));
  };

  return (
    <SettingsPage
      title="Shop Hours"
      subtitle="Set your regular opening hours and add exceptions for holidays or special days"
      onBack={onBack}
      actions={<Button variant="secondary" onClick={() => onOpen("staffAccess")}>Staff Access</Button>}
    >
      <section className="settings-card" aria-label="Weekly Schedule">
        <h2>Weekly Schedule</h2>
        {week ? (
          <div className="hours-week">
            <div className="hours-day hours-head" aria-hidden="true">
              <span />
              <span>Open</span>
              <span>Opens at</span>
              <span>Closes at</span>
            </div>
            {week.map((d) => (
              <div key={d.day} className={`hours-day${d.enabled ? "" : " is-closed"}`}>
                <strong>{SHORT_DAYS[d.day]}</strong>
                <input type="checkbox" role="switch" aria-label={`${SHORT_DAYS[d.day]} open`} checked={d.enabled} onChange={(e) => setDay(d.day, { enabled: e.target.checked })} />
                <input type="time" aria-label={`${SHORT_DAYS[d.day]} opens`} value={d.opens_at} disabled={!d.enabled} onChange={(e) => setDay(d.day, { opens_at: e.target.value })} />
                <input type="time" aria-label={`${SHORT_DAYS[d.day]} closes`} value={d.closes_at} disabled={!d.enabled} onChange={(e) => setDay(d.day, { closes_at: e.target.value })} />
              </div>
            ))}
          </div>
        ) : (
          <span className="ui-spinner" role="status" aria-label="Loading" />
        )}
        <div className="settings-actions">
          <EditGate resource="store_settings" mask={UPDATE}>
            <Button onClick={() => void saveWeek()} busy={saving} disabled={!week}>
              {saving ? "Saving…" : "Save shop hours"}
            </Button>
          </EditGate>
        </div>
      </section>
      <section className="settings-card" aria-label="Exceptions">
        <div className="settings-head">
          <h2>Exceptions</h2>
          <EditGate resource="store_settings" mask={UPDATE} quiet>
            <Button variant="secondary" onClick={addDay} disabled={!days}>
              Add exception
            </Button>
          </EditGate>
        </div>
        {days && days.length === 0 ? <p className="settings-muted">{HOURS_TEXTS.noDays}</p> : null}
        <ul className="settings-list">
          {(days ?? []).map((d) => (
            <li key={d.id}>
              <button type="button" className="settings-row-button" onClick={() => setEditing(formOf(d))}>
                <span className="settings-grow">
                  <strong>{d.reason}</strong>
                  <br />
                  <span className="settings-muted">{d.starts_at.slice(0, 10) === d.ends_at.slice(0, 10) ? dayText(d.starts_at) : `${dayText(d.starts_at)} – ${dayText(d.ends_at)}`}</span>
                </span>
                <span>{specialDayHoursText(d)}</span>
              </button>
            </li>
          ))}
        </ul>
      </section>
      {editing ? (
        <SpecialDayDialog
          key={editing.id ?? "new"}
          initial={editing}
          onSave={saveDay}
          onDelete={editing.id ? () => setDeleting(editing.id) : undefined}
          onClose={() => setEditing(null)}
        />
      ) : null}
      {deleting ? (
        <Dialog
          title="Delete exception"
          onDismiss={() => setDeleting(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setDeleting(null)}>Cancel</Button>
              <Button variant="danger" onClick={() => void deleteDay(deleting)}>Yes, delete</Button>
            </>
          }
        >
          <p>{HOURS_TEXTS.deleteAsk}</p>
        </Dialog>
      ) : null}
    </SettingsPage>
  );
}
