// The "Customer display" settings page: what shoppers see at this till, on a second screen and on a
// serial pole display. Each section owns its own state; the page only lays them out.
import { Button } from "../ui/Button";
import { PoleDisplaySection } from "./PoleDisplaySection";
import { SecondScreenSection } from "./SecondScreenSection";
import "./customerDisplaySettings.css";

export function CustomerDisplaySettingsPage({ onBack }: { onBack(): void }) {
  return (
    <main className="screen settings-page" data-page="Customer display">
      <header className="settings-page-header">
        <h1>Customer display</h1>
        <p>What shoppers see at this till</p>
      </header>
      <SecondScreenSection />
      <PoleDisplaySection />
      <Button variant="secondary" onClick={onBack}>
        Back to settings
      </Button>
    </main>
  );
}
