// The overview's announcements: what is new, and tips with a way to act on them.
import { Button } from "../ui/Button";
import { ANNOUNCEMENT_KINDS, OVERVIEW_MOCK_ANNOUNCEMENTS } from "./announcements";
import "./shopSetup.css";

export function Announcements({ onOpen }: { onOpen(section: string): void }) {
  return (
    <section className="announcements" aria-label="Announcements">
      {OVERVIEW_MOCK_ANNOUNCEMENTS.map((a) => (
        <article key={a.id} className={`announcement announcement-${a.type}`}>
          <span className="announcement-kind">{ANNOUNCEMENT_KINDS[a.type]}</span>
          <strong>{a.title}</strong>
          <p>{a.description}</p>
          {a.action ? (
            <Button variant="secondary" onClick={() => onOpen(a.action!.section)}>
              {a.action.label}
            </Button>
          ) : null}
        </article>
      ))}
    </section>
  );
}
