// Proof key for the provider code exchange (S256): a random verifier kept by the attempt that
// started it, and its SHA-256 challenge sent to the authorization page.

const toBase64Url = (bytes: Uint8Array): string =>
  btoa(String.fromCharCode(...bytes)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

export const Pkce = {
  /** 32 random bytes as 43 base64url characters. */
  verifier(): string {
    const b = new Uint8Array(32);
    crypto.getRandomValues(b);
    return toBase64Url(b);
  },
  async challenge(verifier: string): Promise<string> {
    const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
    return toBase64Url(new Uint8Array(digest));
  },
};
