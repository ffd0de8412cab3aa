// The till's device key: an ECDSA P-256 pair whose private half cannot be exported, created on first
// use and kept in a vault (the web view's indexed database in the program). Page thread only; one
// key object per page, and its pair lives until `reset`.

/** Where the key pair is kept between runs. */
export interface TillKeyVault {
  get(): Promise<CryptoKeyPair | null>;
  put(pair: CryptoKeyPair): Promise<void>;
  delete(): Promise<void>;
}

export interface TillKey {
  /** Base64 of the public key's SubjectPublicKeyInfo DER. */
  publicKey(): Promise<string>;
  /** Base64 of the raw 64-byte signature (r then s) over the text's UTF-8 bytes. */
  sign(text: string): Promise<string>;
  /** Deletes the stored pair; the next use creates a new one. */
  reset(): Promise<void>;
}

const ALGORITHM: EcKeyGenParams = { name: "ECDSA", namedCurve: "P-256" };
const SIGNING: EcdsaParams = { name: "ECDSA", hash: "SHA-256" };

export function base64Of(bytes: ArrayBuffer | Uint8Array): string {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let bin = "";
  for (let i = 0; i < b.length; i++) bin += String.fromCharCode(b[i]!);
  return btoa(bin);
}

export function createTillKey(vault: TillKeyVault, subtle: SubtleCrypto = globalThis.crypto.subtle): TillKey {
  let pair: CryptoKeyPair | null = null;
  let creating: Promise<CryptoKeyPair> | null = null;

  async function load(): Promise<CryptoKeyPair> {
    const stored = await vault.get();
    if (stored) return stored;
    const made = (await subtle.generateKey(ALGORITHM, false, ["sign", "verify"])) as CryptoKeyPair;
    await vault.put(made);
    return made;
  }

  function current(): Promise<CryptoKeyPair> {
    if (pair) return Promise.resolve(pair);
    if (!creating) {
      const p = load().then((made) => {
        if (creating === p) pair = made;
        return made;
      });
      creating = p;
      void p.then(
        () => (creating === p ? (creating = null) : null),
        () => (creating === p ? (creating = null) : null),
      );
    }
    return creating;
  }

  return {
    async publicKey() {
      const { publicKey } = await current();
      return base64Of(await subtle.exportKey("spki", publicKey));
    },
    async sign(text) {
      const { privateKey } = await current();
      return base64Of(await subtle.sign(SIGNING, privateKey, new TextEncoder().encode(text)));
    },
    async reset() {
      // A pair still being made would otherwise be stored after the delete and come back.
      const inFlight = creating;
      if (inFlight) await inFlight.catch(() => null);
      pair = null;
      creating = null;
      await vault.delete();
    },
  };
}

/** A vault in memory: for tests, and for a page without an indexed database. */
export function memoryTillKeyVault(): TillKeyVault & { stored: CryptoKeyPair | null } {
  const v = {
    stored: null as CryptoKeyPair | null,
    get: async () => v.stored,
    put: async (p: CryptoKeyPair) => void (v.stored = p),
    delete: async () => void (v.stored = null),
  };
  return v;
}
