import { useEffect } from "react";
import { bridge } from "../native/bridge";
import { Button } from "../ui/Button";
import { AppUpdaterActions, UPDATE_CHECK_INTERVAL_MS } from "./appUpdaterActions";
import { useAppUpdaterStore } from "./appUpdaterStore";
import { updateCardText } from "./updateCardText";
import "./updateCard.css";

/** The update card of both page shells: checks at once and every hour, only in the till window. */
export function AppUpdateCard() {
  const state = useAppUpdaterStore();
  const inTillWindow = bridge()?.label === "main";
  useEffect(() => {
    if (!inTillWindow) return;
    void AppUpdaterActions.checkForUpdate();
    const timer = setInterval(() => void AppUpdaterActions.checkForUpdate(), UPDATE_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [inTillWindow]);
  if (!inTillWindow || !state.isVisible) return null;
  const text = updateCardText(state);
  if (!text.title) return null;
  return (
    <section className={`update-card update-card-${state.phase}`} role="status" data-testid="update-card">
      <div className="update-card-text">
        <strong>{text.title}</strong>
        <span className="update-card-subtitle" title={text.tooltip ?? undefined}>
          {text.subtitle}
        </span>
      </div>
      {text.showProgress ? (
        <>
          <progress
            className="update-card-progress"
            max={100}
            value={state.downloadProgress}
          />
          <div className="update-card-actions">
            <Button variant="quiet" onClick={() => AppUpdaterActions.dismiss()}>Hide</Button>
          </div>
        </>
      ) : (
        <div className="update-card-actions">
          {text.showLater ? (
            <Button variant="quiet" onClick={() => AppUpdaterActions.dismiss()}>Later</Button>
          ) : null}
          <Button
            busy={text.mainBusy}
            onClick={() => void (state.phase === "error" ? AppUpdaterActions.retry() : AppUpdaterActions.installAndRelaunch())}
          >
            {text.mainLabel}
          </Button>
        </div>
      )}
    </section>
  );
}
