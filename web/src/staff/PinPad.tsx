// The PIN pad of the PIN dialog and the staff picker: dots for the digits typed, the twelve keys, and
// the keyboard's digit keys and Backspace (without Ctrl, Alt or the system key).
import { useEffect } from "react";
import "./staff.css";

interface PinPadProps {
  keys: readonly string[];
  length: number;
  typed: number;
  disabled?: boolean;
  onKey(key: string): void;
  /** Name of the pad for assistive technology, e.g. "PIN pad". */
  label?: string;
}

export function PinPad({ keys, length, typed, disabled, onKey, label = "PIN pad" }: PinPadProps) {
  useEffect(() => {
    const onDown = (e: KeyboardEvent) => {
      if (disabled || e.ctrlKey || e.altKey || e.metaKey) return;
      if (/^\d$/.test(e.key)) onKey(e.key);
      else if (e.key === "Backspace") onKey("back");
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onDown);
    return () => window.removeEventListener("keydown", onDown);
  }, [disabled, onKey]);
  return (
    <div>
      <div className="pin-dots" aria-label={`${typed} of ${length} digits entered`} role="img">
        {Array.from({ length }, (_, i) => (
          <span key={i} className={i < typed ? "pin-dot pin-dot-on" : "pin-dot"} />
        ))}
      </div>
      <div className="pin-pad" role="group" aria-label={label}>
        {keys.map((k, i) =>
          k === "" ? (
            <span key={`blank-${i}`} className="pin-key pin-key-blank" aria-hidden="true" />
          ) : (
            <button key={k} type="button" className="pin-key" disabled={disabled} aria-label={k === "back" ? "Delete last digit" : k} onClick={() => onKey(k)}>
              {k === "back" ? "⌫" : k}
            </button>
          ),
        )}
      </div>
    </div>
  );
}
