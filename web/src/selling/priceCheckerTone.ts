// The price checker's beeps: a short high tone for a found item, a longer low one otherwise. Page
// thread only; one audio context for the page, made on the first beep. Without audio it stays silent.
import { PRICE_CHECK, PRICE_CHECK_TONES } from "./priceCheckerRules";

type Ctx = {
  currentTime: number;
  destination: unknown;
  createOscillator(): { frequency: { value: number }; connect(n: unknown): void; start(t?: number): void; stop(t?: number): void };
  createGain(): { gain: { value: number }; connect(n: unknown): void };
};

let ctx: Ctx | null = null;

export function playPriceCheckTone(kind: keyof typeof PRICE_CHECK_TONES): void {
  try {
    const Make = (globalThis as { AudioContext?: new () => Ctx }).AudioContext;
    if (!Make) return;
    ctx ??= new Make();
    const { hz, ms } = PRICE_CHECK_TONES[kind];
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.frequency.value = hz;
    gain.gain.value = PRICE_CHECK.gain;
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start(ctx.currentTime);
    osc.stop(ctx.currentTime + ms / 1000);
  } catch {
    /* no sound on this machine */
  }
}
