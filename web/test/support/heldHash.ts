// A PIN hash held open, as a loaded machine may leave one running while the person goes on typing.
import { vi } from "vitest";

/**
 * Holds the next PBKDF2 hash until the answered function lets it go; that function then waits for
 * the hash and for what its caller does right after it. Restore with `vi.restoreAllMocks()`.
 */
export function holdNextHash(): () => Promise<void> {
  const subtle = crypto.subtle;
  const real = subtle.deriveBits.bind(subtle);
  let release!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  let finished: Promise<unknown> = Promise.resolve();
  vi.spyOn(subtle, "deriveBits").mockImplementationOnce((...args) => (finished = gate.then(() => real(...args))) as Promise<ArrayBuffer>);
  return async () => {
    release();
    await finished;
    await new Promise((r) => setTimeout(r, 0));
  };
}
