import { Component, useEffect, type ErrorInfo, type ReactNode } from "react";
import { ChunkReload } from "./chunkReload";
import { createScanTyping } from "./scanTyping";
import { numberBoxGuard } from "../selling/numberBoxScans";
import { listenForScanPresses } from "../selling/cartScan";
import { showToast } from "../ui/toast";

/** Reloads the window when a page script fails to load (at most once per cooldown). */
export function ChunkReloadGuard() {
  useEffect(() => {
    const onError = (e: ErrorEvent) => {
      if (ChunkReload.isChunkError(e.error ?? e.message)) ChunkReload.reloadOnce();
    };
    const onRejection = (e: PromiseRejectionEvent) => {
      if (ChunkReload.isChunkError(e.reason)) ChunkReload.reloadOnce();
    };
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    return () => {
      window.removeEventListener("error", onError);
      window.removeEventListener("unhandledrejection", onRejection);
    };
  }, []);
  return null;
}

/** Puts text at the caret of a text field as typing would, so the page's own change handlers see it. */
function typeInto(field: EventTarget | null, text: string): void {
  if (!(field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) || document.activeElement !== field) return;
  if (document.execCommand("insertText", false, text)) return;
  try {
    field.setRangeText(text, field.selectionStart ?? field.value.length, field.selectionEnd ?? field.value.length, "end");
    field.dispatchEvent(new InputEvent("input", { bubbles: true, data: text, inputType: "insertText" }));
  } catch {
    // A field with no caret (a number field) keeps what it has.
  }
}

export function ScanDotGuard() {
  useEffect(() => {
    const scan = createScanTyping();
    let heldIn: EventTarget | null = null;
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const back = scan.takeHeld(e.key, e.timeStamp);
      if (back && e.target === heldIn) typeInto(e.target, back);
      heldIn = null;
      if (scan.isStray(e.key, e.timeStamp)) {
        e.preventDefault();
        heldIn = e.target;
      }
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, []);
  return null;
}

/** Every number box of the program: a scanner's burst into one is a scan, never a number there. */
export function NumberBoxScanGuard() {
  useEffect(() => {
    const guard = numberBoxGuard((text) => showToast(text, "error"));
    window.addEventListener("keydown", guard.onKey, { capture: true });
    return () => {
      window.removeEventListener("keydown", guard.onKey, { capture: true });
      guard.stop();
    };
  }, []);
  return null;
}

/** Every control of the program: no key of a scanner's burst presses the focused button, link, tick box or row, or chooses in a focused list. */
export function ScanPressGuard() {
  useEffect(() => listenForScanPresses(), []);
  return null;
}

interface BoundaryState {
  error: unknown;
  reloading: boolean;
}

export class ErrorScreen extends Component<{ children: ReactNode }, BoundaryState> {
  state: BoundaryState = { error: null, reloading: false };

  static getDerivedStateFromError(error: unknown): Partial<BoundaryState> {
    return { error };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo): void {
    if (ChunkReload.isChunkError(error) && ChunkReload.reloadOnce()) this.setState({ reloading: true });
  }

  render() {
    const { error, reloading } = this.state;
    if (error === null) return this.props.children;
    const ref = typeof error === "object" && error !== null ? (error as { digest?: unknown; ref?: unknown }) : null;
    const reference = ref && (typeof ref.digest === "string" ? ref.digest : typeof ref.ref === "string" ? ref.ref : null);
    return (
      <main className="screen center" role="alert">
        <h1>Something went wrong</h1>
        <p>{reloading ? "Getting the latest version…" : "Reload to carry on."}</p>
        <div className="row">
          <button type="button" onClick={() => ChunkReload.reload()}>
            Try again
          </button>
          <a className="button secondary" href="/">
            Go home
          </a>
        </div>
        {reference ? <p className="muted">Ref {reference}</p> : null}
      </main>
    );
  }
}
