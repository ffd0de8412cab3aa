import type { ButtonHTMLAttributes } from "react";
import "./ui.css";

type Variant = "primary" | "secondary" | "danger" | "quiet";

/** The one button of every screen; `busy` shows a spinner and disables it. */
export function Button({
  variant = "primary",
  busy = false,
  className,
  disabled,
  children,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: Variant; busy?: boolean }) {
  return (
    <button
      type="button"
      {...rest}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      className={["ui-button", `ui-button-${variant}`, className].filter(Boolean).join(" ")}
    >
      {busy ? <span className="ui-spinner" aria-hidden="true" /> : null}
      {children}
    </button>
  );
}
