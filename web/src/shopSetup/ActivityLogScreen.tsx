// The shop's activity log, on the first tab of staff activity: who signed in, and who changed
// money, stock or access, filtered by period, type, person, device and text, a day at a time.
import { useEffect, useMemo, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { WindowedList } from "../ui/WindowedList";
import { ActivityLogActions, useActivityLogStore } from "./activityLogStore";
import {
  ACTIVITY_LOG_COPY as T,
  ACTIVITY_LOG_FILTERS,
  ACTIVITY_LOG_GROUPS,
  ACTIVITY_LOG_PERIODS,
  amountText,
  byDay,
  detailFields,
  groupsSummary,
  sentenceOf,
  timeText,
  type ActivityEntry,
  type ActivityPeriod,
} from "./activityLogRules";
import "./shopSetup.css";

/** One line of the log as drawn: a day's heading or an entry under it. */
type LogLine = { kind: "day"; key: string; label: string } | { kind: "entry"; key: string; e: ActivityEntry };
const lineKey = (l: LogLine) => l.key;
const ACTIVITY_LINE_HEIGHT = 40;

export function ActivityLogScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const s = useActivityLogStore();
  const [q, setQ] = useState(s.filters.q);
  const [showTypes, setShowTypes] = useState(false);
  useEffect(() => {
    if (!shopId) return;
    void ActivityLogActions.load(shopId);
    void ActivityLogActions.loadChoices(shopId);
  }, [shopId]);
  // The search is sent a moment after typing stops.
  useEffect(() => {
    if (!shopId || q === s.filters.q) return;
    const t = setTimeout(() => void ActivityLogActions.setFilters(shopId, { q }), 300);
    return () => clearTimeout(t);
  }, [q, shopId]);
  // The days and their entries as one list, so that only the lines in view are drawn.
  const lines = useMemo(
    () => byDay(s.events, Date.now()).flatMap((d): LogLine[] => [{ kind: "day", key: `day:${d.label}`, label: d.label }, ...d.entries.map((e): LogLine => ({ kind: "entry", key: e.id, e }))]),
    [s.events],
  );
  if (!shopId) return null;
  const now = Date.now();
  const f = s.filters;
  const filtered = JSON.stringify({ ...f, period: "7d", custom: null }) !== JSON.stringify({ ...ACTIVITY_LOG_FILTERS, period: "7d", custom: null });
  const selected = s.events.find((e) => e.id === s.selectedId) ?? null;
  const set = (patch: Parameters<typeof ActivityLogActions.setFilters>[1]) => void ActivityLogActions.setFilters(shopId, patch);
  const toggleGroup = (g: string) => set({ groups: f.groups.includes(g) ? f.groups.filter((x) => x !== g) : [...f.groups, g] });

  return (
    <section className="activity-log" aria-label={T.title}>
      <div className="activity-log-filters">
        <label>
          {T.period}
          <select value={f.period} onChange={(e) => set({ period: e.target.value as ActivityPeriod })}>
            {ACTIVITY_LOG_PERIODS.map(([id, label]) => (
              <option key={id} value={id}>
                {id === "custom" ? T.custom : label}
              </option>
            ))}
          </select>
        </label>
        {f.period === "custom" ? (
          <span className="activity-log-range">
            <input type="date" aria-label="From" value={f.custom?.from ?? ""} onChange={(e) => set({ custom: { from: e.target.value, to: f.custom?.to ?? e.target.value } })} />
            –
            <input type="date" aria-label="To" value={f.custom?.to ?? ""} onChange={(e) => set({ custom: { from: f.custom?.from ?? e.target.value, to: e.target.value } })} />
          </span>
        ) : null}
        <span className="activity-log-show">
          <span className="activity-log-label">{T.show}</span>
          <Button variant="secondary" aria-expanded={showTypes} onClick={() => setShowTypes((x) => !x)}>
            {groupsSummary(f.groups)}
          </Button>
          {showTypes ? (
            <span className="activity-log-types" role="group" aria-label={T.show}>
              <button type="button" className="activity-log-chip" aria-pressed={f.groups.length === 0} onClick={() => set({ groups: [] })}>
                {T.all}
              </button>
              {ACTIVITY_LOG_GROUPS.map(([id, label]) => (
                <button key={id} type="button" className="activity-log-chip" aria-pressed={f.groups.includes(id)} onClick={() => toggleGroup(id)}>
                  {label}
                  {s.counts[id] ? <small>{` ${s.counts[id]}`}</small> : null}
                </button>
              ))}
            </span>
          ) : null}
        </span>
        <label>
          {T.person}
          <select value={f.userId} onChange={(e) => set({ userId: e.target.value })}>
            <option value="">{T.everyone}</option>
            {s.people.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          {T.device}
          <select value={f.deviceId} onChange={(e) => set({ deviceId: e.target.value })}>
            <option value="">{T.allDevices}</option>
            {s.devices.map((d) => (
              <option key={d.id} value={d.id}>
                {d.label}
              </option>
            ))}
          </select>
        </label>
        <input type="search" className="activity-log-search" placeholder={T.search} aria-label={T.search} value={q} onChange={(e) => setQ(e.target.value)} />
      </div>
      <div className="activity-log-body">
        <div className="activity-log-list">
          {s.error ? <p className="activity-log-error" role="alert">{s.error}</p> : null}
          {!s.error && !s.loading && s.events.length === 0 ? (
            filtered ? (
              <p className="activity-log-empty">{T.noMatch}</p>
            ) : (
              <div className="activity-log-empty">
                <strong>{T.emptyTitle}</strong>
                <p>{T.emptyBody}</p>
              </div>
            )
          ) : null}
          {s.loading && s.events.length === 0 ? <span className="ui-spinner" role="status" aria-label="Loading" /> : null}
          <WindowedList
            className="activity-log-entries"
            items={lines}
            itemKey={lineKey}
            itemHeight={ACTIVITY_LINE_HEIGHT}
            more={s.nextBefore !== null && s.nextBefore !== undefined}
            renderItem={(line, attrs) =>
              line.kind === "day" ? (
                <li key={line.key} {...attrs} aria-posinset={undefined} aria-setsize={undefined} role="presentation" className="activity-log-dayhead">
                  <h3>{line.label}</h3>
                </li>
              ) : (
                <li key={line.key} {...attrs}>
                  <button type="button" className="activity-log-entry" aria-pressed={line.e.id === s.selectedId} onClick={() => ActivityLogActions.select(line.e.id)}>
                    <span className="activity-log-time">{timeText(line.e)}</span>
                    <span className="activity-log-sentence">{sentenceOf(line.e)}</span>
                    {amountText(line.e) ? <span className="activity-log-amount">{amountText(line.e)}</span> : null}
                  </button>
                </li>
              )
            }
          />
          {s.nextBefore ? (
            <Button variant="secondary" busy={s.loadingMore} onClick={() => void ActivityLogActions.load(shopId, true)}>
              {T.showMore}
            </Button>
          ) : null}
          <p className="activity-log-muted">{T.keeps}</p>
        </div>
        <aside className="activity-log-detail" aria-label="Entry">
          {selected ? (
            <>
              <p className="activity-log-sentence">{sentenceOf(selected)}</p>
              <dl>
                {detailFields(selected, now).map(([k, v]) => (
                  <div key={k}>
                    <dt>{k}</dt>
                    <dd>{v}</dd>
                  </div>
                ))}
              </dl>
            </>
          ) : (
            <p className="activity-log-muted">{T.pick}</p>
          )}
        </aside>
      </div>
    </section>
  );
}
