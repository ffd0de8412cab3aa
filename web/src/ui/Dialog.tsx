import { useEffect, useId, type ReactNode } from "react";
import { blockingOverlayRef } from "./blockingOverlay";
import "./ui.css";

interface DialogProps {
  title: string;
  children: ReactNode;
  /** Buttons, right-aligned under the body. */
  actions?: ReactNode;
  icon?: ReactNode;
  /** Escape and a click outside ask to close; without it the dialog can only be left by its buttons. */
  onDismiss?: () => void;
  /** Clicks outside the card are ignored even when onDismiss is given (Escape still dismisses). */
  ignoreOutsideClick?: boolean;
}

/** A modal card over the whole window. */
export function Dialog({ title, children, actions, icon, onDismiss, ignoreOutsideClick }: DialogProps) {
  const titleId = useId();
  useEffect(() => {
    if (!onDismiss) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onDismiss();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onDismiss]);
  return (
    <div
      ref={blockingOverlayRef}
      className="ui-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && onDismiss && !ignoreOutsideClick) onDismiss();
      }}
    >
      <section className="ui-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        {icon ? <div className="ui-dialog-icon">{icon}</div> : null}
        <h2 id={titleId}>{title}</h2>
        <div className="ui-dialog-body">{children}</div>
        {actions ? <div className="ui-dialog-actions">{actions}</div> : null}
      </section>
    </div>
  );
}
