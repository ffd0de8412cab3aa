// Line icons of the sync button and the sign-out dialog, drawn in the current text colour.
import type { ReactNode } from "react";
import type { SignOutStep } from "./unsentText";

function Svg({ size = 20, className, children }: { size?: number; className?: string; children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      className={className}
    >
      {children}
    </svg>
  );
}

export function SyncIcon({ spinning }: { spinning: boolean }) {
  return (
    <Svg size={18} className={spinning ? "unsent-spin" : undefined}>
      <path d="M20 12a8 8 0 0 1-13.7 5.6" />
      <path d="M4 12a8 8 0 0 1 13.7-5.6" />
      <path d="M18 2.5v4.2h-4.2" />
      <path d="M6 21.5v-4.2h4.2" />
    </Svg>
  );
}

/** One icon per step of the sign-out check. */
export function StepIcon({ step }: { step: SignOutStep }) {
  switch (step) {
    case "sending":
      return <span className="ui-spinner unsent-step-spinner" aria-hidden="true" />;
    case "offline":
      return (
        <Svg size={30} className="unsent-tone-amber">
          <path d="M7 18h10.5a4 4 0 0 0 1.2-7.8A6 6 0 0 0 8 8.2" />
          <path d="M5.5 10.5A4 4 0 0 0 7 18" />
          <path d="M3 3l18 18" />
        </Svg>
      );
    case "failed":
      return (
        <Svg size={30} className="unsent-tone-red">
          <circle cx="12" cy="12" r="9" />
          <path d="M12 7.5v5.5" />
          <path d="M12 16.5h.01" />
        </Svg>
      );
    case "stuck":
      return (
        <Svg size={30} className="unsent-tone-amber">
          <path d="M10.3 3.9L2.4 18a2 2 0 0 0 1.7 3h15.8a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z" />
          <path d="M12 9.5v4" />
          <path d="M12 17h.01" />
        </Svg>
      );
    case "done":
      return (
        <Svg size={30} className="unsent-tone-good">
          <circle cx="12" cy="12" r="9" />
          <path d="M8 12.5l2.7 2.7L16 9.8" />
        </Svg>
      );
  }
}
