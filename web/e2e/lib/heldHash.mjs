// A slow machine's PIN hash, on purpose: the page's next PBKDF2 hash is held open while the road goes
// on, as a loaded machine may leave it running, and let go when the road says.

/**
 * Holds the next hash the page starts. Answers a function that lets it go and waits until it and what
 * the page does right after it are done; that function answers whether a hash was held at all.
 * @param {import("selenium-webdriver").WebDriver} driver
 * @returns {Promise<() => Promise<boolean>>}
 */
export async function holdNextPinHash(driver) {
  await driver.executeScript(
    `const subtle = crypto.subtle;
     const real = subtle.deriveBits;
     let release;
     const gate = new Promise((r) => (release = r));
     const held = (window.__heldPinHash = { release, finished: null });
     subtle.deriveBits = function (...args) {
       delete subtle.deriveBits;
       return (held.finished = gate.then(() => real.apply(subtle, args)));
     };`,
  );
  return () =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const held = window.__heldPinHash;
       if (!held) return done(false);
       delete window.__heldPinHash;
       held.release();
       if (!held.finished) return done(false);
       const after = () => setTimeout(() => done(true), 0);
       held.finished.then(after, after);`,
    );
}
