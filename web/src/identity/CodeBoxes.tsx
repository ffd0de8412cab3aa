import { useRef, type ClipboardEvent, type KeyboardEvent } from "react";
import { CODE_LENGTH } from "./signInRules";

/**
 * Six boxes of one digit each. A digit moves on to the next box; Backspace in an empty box goes back.
 * `onPaste` decides what a paste becomes (null: the paste is refused).
 */
export function CodeBoxes({
  digits,
  onChange,
  onPaste,
  invalid = false,
  disabled = false,
  label = "Digit",
}: {
  digits: string[];
  onChange(digits: string[]): void;
  onPaste(text: string): string | null;
  invalid?: boolean;
  disabled?: boolean;
  label?: string;
}) {
  const boxes = useRef<Array<HTMLInputElement | null>>([]);
  const focus = (i: number) => boxes.current[Math.max(0, Math.min(CODE_LENGTH - 1, i))]?.focus();

  const put = (i: number, typed: string) => {
    const digit = typed.replace(/\D/g, "").slice(-1);
    if (typed !== "" && digit === "") return; // anything but a digit is refused
    const next = [...digits];
    next[i] = digit;
    onChange(next);
    if (digit !== "" && i < CODE_LENGTH - 1) focus(i + 1);
  };

  const onKeyDown = (i: number, e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Backspace" && digits[i] === "" && i > 0) {
      e.preventDefault();
      const next = [...digits];
      next[i - 1] = "";
      onChange(next);
      focus(i - 1);
    } else if (e.key === "ArrowLeft") focus(i - 1);
    else if (e.key === "ArrowRight") focus(i + 1);
  };

  const paste = (e: ClipboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    const code = onPaste(e.clipboardData.getData("text"));
    if (code === null) return;
    onChange(Array.from({ length: CODE_LENGTH }, (_, i) => code[i] ?? ""));
    focus(code.length);
  };

  return (
    <div className={invalid ? "auth-code auth-code-invalid" : "auth-code"} role="group" aria-label="6-digit code">
      {digits.map((d, i) => (
        <input
          key={i}
          ref={(el) => {
            boxes.current[i] = el;
          }}
          value={d}
          inputMode="numeric"
          data-digits="code"
          autoComplete={i === 0 ? "one-time-code" : "off"}
          aria-label={`${label} ${i + 1} of ${CODE_LENGTH}`}
          aria-invalid={invalid || undefined}
          disabled={disabled}
          autoFocus={i === 0}
          onChange={(e) => put(i, e.target.value)}
          onKeyDown={(e) => onKeyDown(i, e)}
          onPaste={paste}
          onFocus={(e) => e.target.select()}
        />
      ))}
    </div>
  );
}
