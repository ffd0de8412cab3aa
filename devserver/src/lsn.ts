// Log sequence numbers: a 64-bit log position written as two hexadecimal halves, "HI/LO".
// Parsing accepts exactly what the till accepts, so that the two sides agree on every text.

const MAX_HALF = 0xffffffffn;

// Unicode White_Space, the set the till trims.
const WS = "[\\u0009-\\u000D\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000]";
const TRIM = new RegExp(`^${WS}+|${WS}+$`, "g");

function parseHalf(s: string): bigint | null {
  let t = s;
  if (t.startsWith("+")) t = t.slice(1);
  if (t.length === 0 || !/^[0-9A-Fa-f]+$/.test(t)) return null;
  const v = BigInt("0x" + t);
  return v > MAX_HALF ? null : v;
}

export function parseLsn(text: string): bigint | null {
  const t = text.replace(TRIM, "");
  const slash = t.indexOf("/");
  if (slash < 0) return null;
  const hi = parseHalf(t.slice(0, slash));
  const lo = parseHalf(t.slice(slash + 1));
  if (hi === null || lo === null) return null;
  return (hi << 32n) | lo;
}

export function formatLsn(v: bigint): string {
  const hi = (v >> 32n) & MAX_HALF;
  const lo = v & MAX_HALF;
  return `${hi.toString(16).toUpperCase()}/${lo.toString(16).toUpperCase()}`;
}

/** Fixed-width key whose text order is the numeric order, for storing positions in SQLite. */
export function lsnKey(v: bigint): string {
  return v.toString(16).padStart(16, "0");
}
