// The toasts in a header's one place take turns: each is in sight for its own time, errors before
// information, and none is taken down unread by a newer one.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { STAYS, dismissToast, showToast, shownToast, useToastStore, type ToastTone } from "../../src/ui/toast";

const HELD_A = "2 of Ballpoint pen (small) were held for an online order until 14:30. The online buyer will be told before paying.";
const HELD_B = "1 of Air freshener (large) was held for an online order until 14:45. The online buyer will be told before paying.";
const EMAILED = "Receipt sent to ada@example.com";
const PAPER = "The printer is out of paper. Load paper and try again.";
const NOT_HERE = "That receipt isn't from this shop.";
const EMPTY = "Cart is empty — nothing to suspend";
const UP = "Your time on this till is up";

type Step = [at: number, raise: string, tone?: ToastTone, ms?: number] | [at: number, "tap"];
/** What a person sees in the place: each toast's words, from when to when (ms). */
type Seen = [text: string, from: number, to: number];

const TICK = 50;

/** Runs the steps on the fake clock and notes which toast is in sight at each tick until all are gone. */
function watch(steps: Step[]): Seen[] {
  const seen: Seen[] = [];
  const pending = [...steps].sort((a, b) => a[0] - b[0]);
  for (let now = 0; now <= 60_000; now += TICK) {
    while (pending.length && pending[0]![0] <= now) {
      const step = pending.shift()!;
      if (step[1] === "tap") {
        const shown = shownToast();
        if (shown) dismissToast(shown.text);
      } else showToast(step[1], step[2], step[3]);
    }
    const text = shownToast()?.text ?? null;
    const last = seen.at(-1);
    if (text !== null && last && last[0] === text && last[2] === now) last[2] = now + TICK;
    else if (text !== null) seen.push([text, now, now + TICK]);
    if (text === null && pending.length === 0 && useToastStore.getState().toasts.length === 0) break;
    vi.advanceTimersByTime(TICK);
  }
  return seen;
}

beforeEach(() => {
  vi.useFakeTimers();
  useToastStore.setState({ toasts: [] });
});
afterEach(() => vi.useRealTimers());

describe("toasts take turns in one place", () => {
  const cases: { name: string; steps: Step[]; seen: Seen[] }[] = [
    {
      name: "two held notices of 8 s, then a receipt e-mailed 300 ms later: each in turn for its own time",
      steps: [[0, HELD_A, "info", 8000], [0, HELD_B, "info", 8000], [300, EMAILED]],
      seen: [[HELD_A, 0, 8000], [HELD_B, 8000, 16000], [EMAILED, 16000, 20000]],
    },
    {
      name: "an error, then information 800 ms later: the error keeps its time",
      steps: [[0, PAPER, "error"], [800, "Sale suspended"]],
      seen: [[PAPER, 0, 4000], ["Sale suspended", 4000, 8000]],
    },
    {
      name: "information, then an error: the error at once, the information back for the rest of its time",
      steps: [[0, HELD_A, "info", 8000], [1000, PAPER, "error"]],
      seen: [[HELD_A, 0, 1000], [PAPER, 1000, 5000], [HELD_A, 5000, 12000]],
    },
    {
      name: "an error behind an error, then information waiting: errors first, each for its time",
      steps: [[0, "Sale suspended"], [500, PAPER, "error"], [1000, NOT_HERE, "error"], [1500, EMAILED]],
      seen: [["Sale suspended", 0, 500], [PAPER, 500, 4500], [NOT_HERE, 4500, 8500], ["Sale suspended", 8500, 12000], [EMAILED, 12000, 16000]],
    },
    {
      name: "information put back with little time left shows again long enough to read",
      steps: [[0, "Sale suspended"], [3900, PAPER, "error"]],
      seen: [["Sale suspended", 0, 3900], [PAPER, 3900, 7900], ["Sale suspended", 7900, 9400]],
    },
    {
      name: "a refusal, then F8 on an empty cart: both read in turn",
      steps: [[0, NOT_HERE, "error"], [1500, EMPTY, "error"]],
      seen: [[NOT_HERE, 0, 4000], [EMPTY, 4000, 8000]],
    },
    {
      name: "the same words again while shown: one toast, its time afresh",
      steps: [[0, EMPTY, "error"], [3000, EMPTY, "error"]],
      seen: [[EMPTY, 0, 7000]],
    },
    {
      name: "the same words again while waiting: one toast, in its turn, for its new time",
      steps: [[0, "Sale suspended"], [100, EMAILED], [2000, EMAILED, "info", 6000]],
      seen: [["Sale suspended", 0, 4000], [EMAILED, 4000, 10000]],
    },
    {
      name: "a toast that stays gives way to timed ones, each for its time, and shows again after them until a tap",
      steps: [[0, UP, "info", STAYS], [1000, PAPER, "error"], [1500, "Sale suspended"], [20_000, "tap"]],
      seen: [[UP, 0, 1000], [PAPER, 1000, 5000], ["Sale suspended", 5000, 9000], [UP, 9000, 20_000]],
    },
    {
      name: "a tap takes the shown toast down; the next shows at once for its whole time",
      steps: [[0, PAPER, "error"], [0, "Sale suspended"], [1000, "tap"]],
      seen: [[PAPER, 0, 1000], ["Sale suspended", 1000, 5000]],
    },
  ];
  it.each(cases)("$name", ({ steps, seen }) => {
    expect(watch(steps)).toEqual(seen);
  });
});
