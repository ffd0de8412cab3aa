/** A fresh local storage for the page, as a map the test can inspect. */
export function memoryStorage(): Map<string, string> {
  const m = new Map<string, string>();
  (globalThis as { localStorage?: unknown }).localStorage = {
    getItem: (k: string) => (m.has(k) ? m.get(k)! : null),
    setItem: (k: string, v: string) => void m.set(k, String(v)),
    removeItem: (k: string) => void m.delete(k),
  };
  return m;
}

/** An identity token with the given payload (the signature is not checked by the page). */
export const b64 = (o: unknown) => Buffer.from(JSON.stringify(o)).toString("base64url");
export const idToken = (claims: unknown) => `h.${b64(claims)}.s`;

