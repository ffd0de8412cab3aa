import { useId } from "react";
import { Button } from "../ui/Button";
import { conflictEntry } from "./conflictEntries";
import { SyncConflictActions, type SyncConflictsState } from "./conflictsStore";
import "./syncOverlay.css";

/** Floating above the conflict chip: each refused change side by side with the server's, to keep one. */
export function ConflictsPanel({ loading, conflicts, resolvingId }: Omit<SyncConflictsState, "open">) {
  const titleId = useId();
  const busy = resolvingId !== null;
  return (
    <>
      <div className="sync-conflicts-beside" onMouseDown={() => SyncConflictActions.close()} />
      <section className="sync-conflicts" role="dialog" aria-labelledby={titleId}>
        <header className="sync-conflicts-head">
          <div>
            <h2 id={titleId}>Changes that clashed</h2>
            <p>Someone else changed these while you were editing. Choose which version to keep.</p>
          </div>
          <button type="button" className="sync-conflicts-close" aria-label="Close" onClick={() => SyncConflictActions.close()}>
            ×
          </button>
        </header>
        {loading && conflicts.length === 0 ? <p className="sync-conflicts-loading">Loading…</p> : null}
        {conflicts.map((c) => {
          const e = conflictEntry(c);
          return (
            <article key={e.id} className="sync-conflict" aria-label={e.recordLabel}>
              <div className="sync-conflict-title">
                <strong>{e.recordLabel}</strong>
                <span>{e.tableLabel}</span>
              </div>
              <div className="sync-conflict-grid" role="table" aria-label={`${e.recordLabel}: yours and on server`}>
                <div role="row" className="sync-conflict-row sync-conflict-row-head">
                  <span role="columnheader" />
                  <span role="columnheader">Yours</span>
                  <span role="columnheader">On server</span>
                </div>
                {e.lines.map((l) => (
                  <div role="row" key={l.label} className="sync-conflict-row">
                    <span role="rowheader">{l.label}</span>
                    <span role="cell" title={l.mine}>
                      {l.mine}
                    </span>
                    <span role="cell" title={l.server}>
                      {l.server}
                    </span>
                  </div>
                ))}
              </div>
              <div className="sync-conflict-actions">
                <Button variant="secondary" disabled={busy} onClick={() => void SyncConflictActions.resolve(e.id, false)}>
                  Use server
                </Button>
                <Button disabled={busy} onClick={() => void SyncConflictActions.resolve(e.id, true)}>
                  Keep mine
                </Button>
              </div>
            </article>
          );
        })}
      </section>
    </>
  );
}
