// The clock check's rules: what a server-time sample says about this computer's clock, and how the
// verdict falls back when no new sample can be taken. Pure: times come in as arguments.

/** Further off than this and the application is paused: every sale carries the device's time. */
export const CLOCK_MAX_SKEW_MS = 300_000;
/** A sample whose request took longer than this says too little about the server's time. */
export const CLOCK_MAX_RTT_MS = 10_000;
export const CLOCK_RECHECK_MS = 600_000;
export const CLOCK_LAST_SEEN_KEY = "brenvik.clock.lastServerMs";
export const CLOCK_TIME_FORMAT: Intl.DateTimeFormatOptions = {
  weekday: "short",
  day: "numeric",
  month: "short",
  year: "numeric",
  hour: "2-digit",
  minute: "2-digit",
};

export interface ServerTimeSample {
  /** The server's time when the answer arrived (its stamp plus half the round trip). */
  serverMs: number;
  /** This computer's wall-clock time when the answer arrived. */
  deviceMs: number;
  /** The monotonic time when the answer arrived. */
  monoMs: number;
  rttMs: number;
}

export type ClockStatus = "unknown" | "ok" | "wrong";

export interface ClockVerdict {
  status: ClockStatus;
  /** Device time minus real time. */
  skewMs: number;
}

const DAY = 86_400_000;
const HOUR = 3_600_000;
const MINUTE = 60_000;

const unit = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export const ClockCheckHelpers = {
  skewOf: (s: ServerTimeSample): number => s.deviceMs - s.serverMs,
  isUsable: (s: ServerTimeSample | null | undefined): s is ServerTimeSample => !!s && s.rttMs <= CLOCK_MAX_RTT_MS,
  isWrong: (skewMs: number): boolean => Math.abs(skewMs) > CLOCK_MAX_SKEW_MS,
  realNow: (anchor: ServerTimeSample, monoNow: number): number => anchor.serverMs + (monoNow - anchor.monoMs),

  describeSkew(skewMs: number): string {
    const abs = Math.abs(skewMs);
    let days = Math.floor(abs / DAY);
    let hours = Math.floor((abs - days * DAY) / HOUR);
    let minutes = Math.round((abs - days * DAY - hours * HOUR) / MINUTE);
    // A rest that rounds up to a whole hour is carried, so no "2 hours, 60 minutes".
    if (minutes === 60) {
      minutes = 0;
      hours += 1;
      if (hours === 24) [days, hours] = [days + 1, 0];
    }
    const parts: string[] = [];
    if (days > 0) {
      parts.push(unit(days, "day"));
      if (hours > 0) parts.push(unit(hours, "hour"));
    } else if (hours > 0) {
      parts.push(unit(hours, "hour"));
      if (minutes > 0) parts.push(unit(minutes, "minute"));
    } else {
      parts.push(unit(minutes, "minute"));
    }
    return `${parts.join(", ")} ${skewMs > 0 ? "ahead" : "behind"}`;
  },

  formatTime(ms: number, locale?: string): string {
    return new Intl.DateTimeFormat(locale, CLOCK_TIME_FORMAT).format(new Date(ms));
  },

  /**
   * A "wrong" verdict must rest on a second measurement: the first sample is answered unless it is
   * usable and looks wrong, in which case the second one is answered (each only when usable).
   */
  async confirmedSample(take: () => Promise<ServerTimeSample | null>): Promise<ServerTimeSample | null> {
    const first = await take();
    if (!ClockCheckHelpers.isUsable(first) || !ClockCheckHelpers.isWrong(ClockCheckHelpers.skewOf(first))) {
      return ClockCheckHelpers.isUsable(first) ? first : null;
    }
    const second = await take();
    return ClockCheckHelpers.isUsable(second) ? second : null;
  },

  /**
   * The verdict when no new sample could be taken. With an anchor the clock can only be cleared (a
   * wrong clock that is right again); without one, a server time already seen that lies more than
   * the limit ahead of this clock still proves it wrong.
   */
  fallback(
    current: ClockVerdict,
    anchor: ServerTimeSample | null,
    nowMs: number,
    monoNow: number,
    lastSeenMs: number | null,
  ): ClockVerdict {
    if (anchor) {
      const skew = nowMs - ClockCheckHelpers.realNow(anchor, monoNow);
      if (current.status === "wrong" && !ClockCheckHelpers.isWrong(skew)) return { status: "ok", skewMs: skew };
      return current;
    }
    const skew = nowMs - (lastSeenMs ?? nowMs);
    if (skew < -CLOCK_MAX_SKEW_MS) return { status: "wrong", skewMs: skew };
    if (current.status === "wrong") return { status: "unknown", skewMs: 0 };
    return current;
  },

  /** The stored last-seen server time, or null when none or unreadable. */
  parseLastSeen(text: string | null): number | null {
    if (text === null || text.trim() === "") return null;
    const n = Number(text);
    return Number.isFinite(n) ? n : null;
  },
};
