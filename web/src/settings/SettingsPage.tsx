// The frame every settings screen shares: the way back to the hub, the title and the line under it.
import type { ReactNode } from "react";
import { Button } from "../ui/Button";
import "./settings.css";

export function SettingsPage({ title, subtitle, onBack, actions, children }: { title: string; subtitle?: string; onBack(): void; actions?: ReactNode; children: ReactNode }) {
  return (
    <main className="screen settings-screen" data-page={title}>
      <Button variant="quiet" className="settings-back" onClick={onBack}>
        ← Back to settings
      </Button>
      <header className="settings-head">
        <div>
          <h1>{title}</h1>
          {subtitle ? <p className="settings-subtitle">{subtitle}</p> : null}
        </div>
        {actions ? <div className="settings-head-actions">{actions}</div> : null}
      </header>
      {children}
    </main>
  );
}
