import { useEffect, useState, type ReactNode } from "react";
import { isShopOwner } from "../identity/deviceGateStore";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { ACTIVITY_COPY, ActivityRules, SessionList } from "./activityRules";
import { ACTIVITY_TABS, ActivityActions, ONLINE_RELOAD_MS, useActivityStore, type ActivityState, type ActivityTab } from "./activityStore";
import { canRemoveDevices } from "./staffAccess";
import "./staffActivity.css";

export const LOG_TAB_LABEL = "Log";
export const LOG_INTRO = "Sign-ins and changes that move money, stock or access. Normal sales aren't listed.";

const TAB_LABEL: Record<ActivityTab, string> = {
  log: LOG_TAB_LABEL,
  online: ACTIVITY_COPY.onlineNow,
  devices: ACTIVITY_COPY.devices,
  hours: ACTIVITY_COPY.hours,
};

export type RemoveAsk = { kind: "unused"; count: number } | { kind: "one"; id: string; name: string };

export interface StaffActivityViewProps {
  state: ActivityState;
  now: number;
  canRemove: boolean;
  removeAsk: RemoveAsk | null;
  removing: boolean;
  /** The activity log's own screen, shown on its tab. */
  log?: ReactNode;
  timeZone?: string;
  onTab(tab: ActivityTab): void;
  onRefresh(): void;
  onMonth(month: string): void;
  onHistory(deviceId: string): void;
  onShowMore(): void;
  onCloseHistory(): void;
  onAskRemove(ask: RemoveAsk | null): void;
  onRemove(ask: RemoveAsk): void;
}

function Online({ state, now }: { state: ActivityState; now: number }) {
  if (state.online.length === 0) return <p className="staff-activity-empty">{ACTIVITY_COPY.nobodyOnline}</p>;
  return (
    <ul className="staff-activity-list" aria-label={ACTIVITY_COPY.onlineNow}>
      {state.online.map((p) => (
        <li key={`${p.user_id}:${p.device_name ?? ""}`} className="staff-activity-row">
          <div>
            <div className="staff-activity-row-name">{p.user_name || "Unnamed"}</div>
            <div className="staff-activity-row-meta">{p.device_name ?? ""}</div>
          </div>
          <span className="staff-activity-row-meta">{ActivityRules.lastSeen(p.last_active_at, now)}</span>
        </li>
      ))}
    </ul>
  );
}

function Devices(p: StaffActivityViewProps) {
  const { state } = p;
  return (
    <>
      {state.unusedCount > 0 ? (
        <div className="staff-activity-bar">
          <span className="staff-activity-row-meta">{ACTIVITY_COPY.unusedHint(state.unusedCount, state.unusedDays)}</span>
          {p.canRemove ? (
            <Button variant="secondary" onClick={() => p.onAskRemove({ kind: "unused", count: state.unusedCount })}>
              {ACTIVITY_COPY.removeUnused}
            </Button>
          ) : null}
        </div>
      ) : null}
      {state.devices.length === 0 ? (
        <p className="staff-activity-empty">{ACTIVITY_COPY.noDevices}</p>
      ) : (
        <ul className="staff-activity-list" aria-label={ACTIVITY_COPY.devices}>
          {state.devices.map((d) => (
            <li key={d.id} className="staff-activity-row" aria-label={d.device_name}>
              <div>
                <div className="staff-activity-row-name">{d.device_name}</div>
                <div className="staff-activity-row-meta">
                  {[d.platform, d.os, d.user_name].filter(Boolean).join(" · ")} · {ActivityRules.lastSeen(d.last_active_at ?? d.last_seen_at, p.now)}
                </div>
              </div>
              <div className="staff-activity-row-actions">
                <Button variant="quiet" onClick={() => p.onHistory(d.id)} aria-label={`${ACTIVITY_COPY.history}: ${d.device_name}`}>
                  {ACTIVITY_COPY.history}
                </Button>
                {p.canRemove ? (
                  <Button variant="quiet" onClick={() => p.onAskRemove({ kind: "one", id: d.id, name: d.device_name })} aria-label={`${ACTIVITY_COPY.remove} ${d.device_name}`}>
                    {ACTIVITY_COPY.remove}
                  </Button>
                ) : null}
              </div>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

function Hours(p: StaffActivityViewProps) {
  const { state } = p;
  const total = state.loading ? "Loading…" : state.hours.length === 0 ? ACTIVITY_COPY.noHours : `${ActivityRules.duration(ActivityRules.totalSeconds(state.hours))} in all`;
  return (
    <>
      <div className="staff-activity-bar">
        <label>
          Month{" "}
          <select value={state.month} onChange={(e) => p.onMonth(e.target.value)}>
            {ActivityRules.months(p.now).map((m) => (
              <option key={m} value={m}>
                {ActivityRules.monthLabel(m)}
              </option>
            ))}
          </select>
        </label>
        <span>{total}</span>
      </div>
      <ul className="staff-activity-list" aria-label={ACTIVITY_COPY.hours}>
        {state.hours.map((h) => (
          <li key={h.user_id} className="staff-activity-row">
            <div>
              <div className="staff-activity-row-name">{h.user_name || "Unnamed"}</div>
              <div className="staff-activity-row-meta">{ActivityRules.countsLine(h)}</div>
            </div>
            <span>{ActivityRules.duration(h.active_seconds)}</span>
          </li>
        ))}
      </ul>
    </>
  );
}

function History(p: StaffActivityViewProps) {
  const h = p.state.history!;
  const labels = SessionList.personLabels(h.sessions);
  const days = SessionList.days(h.sessions, p.now, p.timeZone);
  return (
    <Dialog
      title={ACTIVITY_COPY.history}
      onDismiss={p.onCloseHistory}
      actions={
        <>
          {h.nextBefore ? (
            <Button variant="secondary" busy={h.loading} onClick={p.onShowMore}>
              Show more
            </Button>
          ) : null}
          <Button onClick={p.onCloseHistory}>Close</Button>
        </>
      }
    >
      <h3 className="staff-activity-day">{ACTIVITY_COPY.sessions}</h3>
      {!h.loading && h.sessions.length === 0 ? <p className="staff-activity-empty">{ACTIVITY_COPY.noSessions}</p> : null}
      {days.map((g, i) => (
        <div key={`${g.label}:${i}`}>
          <div className="staff-activity-day">{g.label}</div>
          <ul className="staff-activity-list">
            {g.sessions.map((s, j) => (
              <li key={s.id ?? j} className="staff-activity-row">
                <div>
                  <div className="staff-activity-row-name">{labels[s.user_id]}</div>
                  <div className="staff-activity-row-meta">{[SessionList.span(s, p.timeZone), SessionList.note(s)].filter(Boolean).join(" · ")}</div>
                </div>
                <span>{ActivityRules.duration(s.active_seconds)}</span>
              </li>
            ))}
          </ul>
        </div>
      ))}
    </Dialog>
  );
}

export function StaffActivityView(p: StaffActivityViewProps) {
  const { state } = p;
  const ask = p.removeAsk;
  return (
    <section className="staff-activity" aria-labelledby="staff-activity-title">
      <div className="staff-activity-head">
        <h1 id="staff-activity-title">Staff activity</h1>
        {state.tab !== "log" ? (
          <Button variant="secondary" busy={state.loading} onClick={p.onRefresh} aria-label="Refresh staff activity">
            Refresh
          </Button>
        ) : null}
      </div>
      <p className="staff-activity-note">{state.tab === "log" ? LOG_INTRO : `${ACTIVITY_COPY.timeActiveNote} ${ACTIVITY_COPY.kept}`}</p>
      <div className="staff-activity-tabs" role="tablist">
        {ACTIVITY_TABS.map((t) => (
          <button key={t} type="button" role="tab" className="staff-activity-tab" aria-selected={state.tab === t} onClick={() => p.onTab(t)}>
            {TAB_LABEL[t]}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={TAB_LABEL[state.tab]}>
        {state.error ? <p className="staff-activity-error">{state.error}</p> : null}
        {state.tab === "log" ? (p.log ?? null) : null}
        {state.tab === "online" ? <Online state={state} now={p.now} /> : null}
        {state.tab === "devices" ? <Devices {...p} /> : null}
        {state.tab === "hours" ? <Hours {...p} /> : null}
      </div>
      {state.history ? <History {...p} /> : null}
      {ask ? (
        <Dialog
          title={ask.kind === "unused" ? ACTIVITY_COPY.removeUnusedTitle(ask.count) : ACTIVITY_COPY.removeTitle(ask.name)}
          onDismiss={() => p.onAskRemove(null)}
          actions={
            <>
              <Button variant="secondary" onClick={() => p.onAskRemove(null)}>
                Cancel
              </Button>
              <Button variant="danger" busy={p.removing} onClick={() => p.onRemove(ask)}>
                {ACTIVITY_COPY.remove}
              </Button>
            </>
          }
        >
          {ACTIVITY_COPY.removeBody}
        </Dialog>
      ) : null}
    </section>
  );
}

/** Who used which device of the shop, and for how long. */
export function StaffActivityScreen({ log }: { log?: ReactNode }) {
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const state = useActivityStore();
  const [canRemove, setCanRemove] = useState(false);
  const [ask, setAsk] = useState<RemoveAsk | null>(null);
  const [removing, setRemoving] = useState(false);
  useEffect(() => {
    if (!shopId || !userId) return;
    let live = true;
    void canRemoveDevices(shopId, userId, isShopOwner()).then((ok) => live && setCanRemove(ok));
    return () => {
      live = false;
    };
  }, [shopId, userId]);
  useEffect(() => {
    if (!shopId || state.tab !== "online") return;
    const t = setInterval(() => void ActivityActions.load(shopId, "online"), ONLINE_RELOAD_MS);
    return () => clearInterval(t);
  }, [shopId, state.tab]);
  if (!shopId) return null;
  return (
    <StaffActivityView
      state={state}
      now={Date.now()}
      canRemove={canRemove}
      removeAsk={ask}
      removing={removing}
      log={log}
      onTab={(t) => void ActivityActions.open(shopId, t)}
      onRefresh={() => void ActivityActions.load(shopId)}
      onMonth={(m) => void ActivityActions.chooseMonth(shopId, m)}
      onHistory={(id) => void ActivityActions.openHistory(shopId, id)}
      onShowMore={() => void ActivityActions.showMore(shopId)}
      onCloseHistory={ActivityActions.closeHistory}
      onAskRemove={setAsk}
      onRemove={(a) => {
        setRemoving(true);
        const done = a.kind === "unused" ? ActivityActions.removeUnused(shopId) : ActivityActions.removeDevice(shopId, a.id);
        void done.finally(() => {
          setRemoving(false);
          setAsk(null);
        });
      }}
    />
  );
}
