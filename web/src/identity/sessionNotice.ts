// When the back office tells a person that their session has ended. No React, no bridge.

export const SESSION_NOTICE_COPY = {
  title: "Session expired",
  body: "Sign in again to keep your data in sync.",
  signIn: "Sign in",
} as const;

export interface SessionNoticeFacts {
  /** The stored session has been looked at. */
  authLoaded: boolean;
  /** A person's session is set. */
  hasSession: boolean;
  signingOut: boolean;
  /** This computer is a paired till, which signs in as the shop and has no person's session. */
  pairedTill: boolean;
}

/** Shown once the stored session has been read and none is set, unless a sign-out is running or this is a paired till. */
export function sessionNoticeShown(f: SessionNoticeFacts): boolean {
  return f.authLoaded && !f.hasSession && !f.signingOut && !f.pairedTill;
}
