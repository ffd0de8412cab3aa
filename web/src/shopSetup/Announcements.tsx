// The overview's announcements: what is new, and tips with a way to act on them.
import { Button } from "../ui/Button";
import { ANNOUNCEMENT_KINDS, OVERVIEW_MOCK_ANNOUNCEMENTS } from "./announcements";
import "./shopSetup.css";

/** `mayOpen`: whether the person may open a section; an action leading to one they may not is left out. */
export function Announcements({ onOpen, mayOpen }: { onOpen(section: string): void; mayOpen(section: string): boolean }) {
  return (
    <section className="announcements" aria-label="Announcements">
      {OVERVIEW_MOCK_ANNOUNCEMENTS.map((a) => (
        <article key={a.id} className={`announcement announcement-${a.type}`}>
          <span className="announcement-kind">{ANNOUNCEMENT_KINDS[a.type]}</span>
          <strong>{a.title}</strong>
          <p>{a.description}</p>
          {a.action && mayOpen(a.action.section) ? (
            <Button variant="secondary" onClick={() => onOpen(a.action!.section)}>
              {a.action.label}
            </Button>
          ) : null}
        </article>
      ))}
    </section>
  );
}
