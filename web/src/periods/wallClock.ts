// A clock's calendar as "wall" milliseconds: an instant moved so that its UTC fields read what that
// clock shows. Calendar rules (a day, a week, a month) are worked on wall times with the UTC getters
// and turned back into instants, whatever zone the computer is in. Pure.

export interface WallClock {
  toWall(instant: number): number;
  /** The instant the clock shows a wall time at (where local clocks skip an hour, the Date rule). */
  fromWall(wall: number): number;
}

/** A clock a fixed offset ahead of UTC. */
export const fixedOffsetClock = (offsetMs: number): WallClock => ({
  toWall: (t) => t + offsetMs,
  fromWall: (w) => w - offsetMs,
});

/** The computer's own clock, daylight saving and all. */
export const COMPUTER_CLOCK: WallClock = {
  toWall: (t) => t - new Date(t).getTimezoneOffset() * 60_000,
  fromWall: (w) => {
    const d = new Date(w);
    const local = new Date(0);
    local.setFullYear(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate());
    local.setHours(d.getUTCHours(), d.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds());
    return local.getTime();
  },
};
