import { create } from "zustand";
import "./ui.css";

interface Toast {
  id: number;
  text: string;
  tone: "info" | "error";
}

interface ToastState {
  toasts: Toast[];
}

const SHOW_MS = 4000;
let nextId = 1;

export const useToastStore = create<ToastState>(() => ({ toasts: [] }));

/** Shows a short message at the bottom of the window for a few seconds. */
export function showToast(text: string, tone: Toast["tone"] = "info"): void {
  const id = nextId++;
  useToastStore.setState((s) => ({ toasts: [...s.toasts, { id, text, tone }] }));
  setTimeout(() => useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) })), SHOW_MS);
}

/** Takes down every toast showing `text` before its time is up. */
export function dismissToast(text: string): void {
  useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.text !== text) }));
}

export function ToastHost() {
  const toasts = useToastStore((s) => s.toasts);
  if (toasts.length === 0) return null;
  return (
    <div className="ui-toasts" role="status" aria-live="polite">
      {toasts.map((t) => (
        <div key={t.id} className={`ui-toast ui-toast-${t.tone}`}>
          {t.text}
        </div>
      ))}
    </div>
  );
}
