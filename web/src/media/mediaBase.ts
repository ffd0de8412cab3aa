// The media CDN's base address. The shell hands the pages the one its start was given (a setting, so
// that tests point it at the backend double); a browser and a start without it use the shop's CDN.
import { bridge } from "../native/bridge";

export const DEFAULT_MEDIA_BASE = "https://media.brenvik.app";

export function mediaBase(): string {
  const given = bridge()?.config?.mediaBase;
  const base = typeof given === "string" && given.startsWith("https://") ? given : DEFAULT_MEDIA_BASE;
  return base.replace(/\/+$/, "");
}
