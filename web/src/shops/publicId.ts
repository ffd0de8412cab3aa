// A new shop's public id: ten digits and letters, drawn with the web view's cryptographic random
// source, checked unique with the server. Page thread only.
import { AppError, PlainError } from "../api/errors";

const ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";
export const PUBLIC_ID_LENGTH = 10;
export const PUBLIC_ID_TRIES = 5;

export const PUBLIC_ID_COPY = {
  offline: "Internet connection required to generate public ID",
  exhausted: "Failed to generate unique public ID",
} as const;

export function randomPublicId(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  // 252 is the largest multiple of 36 below 256: bytes above it are drawn again, so no letter is favoured.
  let out = "";
  while (out.length < PUBLIC_ID_LENGTH) {
    for (const b of random(new Uint8Array(PUBLIC_ID_LENGTH * 2))) {
      if (b < 252 && out.length < PUBLIC_ID_LENGTH) out += ALPHABET[b % 36];
    }
  }
  return out;
}

/** A fresh id the server says is free, trying at most five; `isTaken` asks the server. */
export async function uniquePublicId(isTaken: (id: string) => Promise<boolean>, make: () => string = () => randomPublicId()): Promise<string> {
  for (let i = 0; i < PUBLIC_ID_TRIES; i++) {
    const id = make();
    let taken: boolean;
    try {
      taken = await isTaken(id);
    } catch (e) {
      if (PlainError.isOffline(e) || (typeof navigator !== "undefined" && navigator.onLine === false)) {
        throw new AppError(PUBLIC_ID_COPY.offline, "OFFLINE", e);
      }
      throw e;
    }
    if (!taken) return id;
  }
  throw new AppError(PUBLIC_ID_COPY.exhausted, "PUBLIC_ID_EXHAUSTED");
}
