// The till's sale chime and its on/off setting. Page thread only; one audio context, made on first use.
import { localKeyValue, type KeyValue } from "../staff/webStorage";

export const SALE_SOUND_KEY = "brenvik_sale_sound";
export const SALE_SOUND_TEXTS = { label: "Sale sound", hint: "A soft chime on this till when a sale is done." } as const;

export const TillSoundPrefs = {
  isOn: (kv: KeyValue = localKeyValue): boolean => kv.getItem(SALE_SOUND_KEY) !== "off",
  set: (on: boolean, kv: KeyValue = localKeyValue): void => (on ? kv.removeItem(SALE_SOUND_KEY) : kv.setItem(SALE_SOUND_KEY, "off")),
};

let ctx: AudioContext | null = null;

function tone(audio: AudioContext, freq: number, start: number): void {
  const osc = audio.createOscillator();
  const gain = audio.createGain();
  osc.type = "sine";
  osc.frequency.value = freq;
  gain.gain.setValueAtTime(0, start);
  gain.gain.linearRampToValueAtTime(0.06, start + 0.012);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.55);
  osc.connect(gain).connect(audio.destination);
  osc.start(start);
  osc.stop(start + 0.6);
}

export const TillSound = {
  /** Two soft tones; silent when turned off or when the web view has no audio. */
  saleDone(): void {
    if (!TillSoundPrefs.isOn()) return;
    try {
      const Ctor = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
      if (!Ctor) return;
      ctx ??= new Ctor();
      const t = ctx.currentTime;
      tone(ctx, 1318.5, t);
      tone(ctx, 1760, t + 0.09);
    } catch {
      // No audio output is no reason to trouble the cashier.
    }
  },
};
