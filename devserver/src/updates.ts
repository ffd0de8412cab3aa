// The application's update endpoint: GET /update/<target>/<arch>/<current version> answers the offer
// a test made (204 without one) and GET /update-packages/<version>.tar serves its package. The
// offer is signed here, when it is made, with the test build's key (its secret half in the folder
// BRENVIK_UPDATE_KEY_DIR names, made by the native build) or, to test a refusal, with a key made on
// the spot. The signature file is the two-line key format's: Ed25519 over the package, a trusted
// comment carrying the version, and its own signature.

import { createPrivateKey, generateKeyPairSync, randomBytes, sign, type KeyObject } from "node:crypto";
import { readFileSync } from "node:fs";
import type { IncomingMessage, ServerResponse } from "node:http";
import { join } from "node:path";
import { ApiFail } from "./http.js";
import type { DevServer } from "./server.js";

interface SigningKey {
  id: Buffer; // 8 bytes, as the key files store it
  secret: KeyObject;
}

interface Offer {
  version: string;
  body: Buffer;
  signature: string;
  /** Served without a Content-Length: the program then knows no total. */
  unknownSize: boolean;
}

const offers = new WeakMap<DevServer, Offer>();

/** The test build's key: its secret PEM and the id from its Base64 public key file. */
function testKey(): SigningKey {
  const dir = process.env.BRENVIK_UPDATE_KEY_DIR;
  if (!dir) throw new ApiFail(409, "no_update_key", "BRENVIK_UPDATE_KEY_DIR names no folder with the test update key");
  const pubFile = Buffer.from(readFileSync(join(dir, "updater-test.pub"), "utf8").trim(), "base64").toString("utf8");
  const keyLine = Buffer.from(pubFile.split("\n")[1] ?? "", "base64");
  if (keyLine.length !== 42 || keyLine.subarray(0, 2).toString() !== "Ed") throw new ApiFail(500, "bad_update_key", "the test update key file is not valid");
  return { id: keyLine.subarray(2, 10), secret: createPrivateKey(readFileSync(join(dir, "updater-test.pem"))) };
}

function otherKey(): SigningKey {
  return { id: randomBytes(8), secret: generateKeyPairSync("ed25519").privateKey };
}

/** The Base64 signature file of `body`, signed by `key`, its trusted comment naming `version`. */
export function signPackage(body: Buffer, key: SigningKey, version: string): string {
  const fileSig = sign(null, body, key.secret);
  const comment = `timestamp:${Math.floor(Date.now() / 1000)} file:brenvik-pos-${version}.tar version:${version}`;
  const global = sign(null, Buffer.concat([fileSig, Buffer.from(comment)]), key.secret);
  const line = Buffer.concat([Buffer.from("Ed"), key.id, fileSig]).toString("base64");
  const text = `untrusted comment: signature from the test update key\n${line}\ntrusted comment: ${comment}\n${global.toString("base64")}\n`;
  return Buffer.from(text).toString("base64");
}

/**
 * Control: offers `version` with the tar at `package_file`. `signer` "test" (default) or "other";
 * `signed_version` puts another version into the trusted comment; `tamper` changes a byte of the
 * package after signing; `unknown_size` serves it without its length.
 */
export function setUpdateOffer(dev: DevServer, body: Record<string, unknown>): unknown {
  const version = body.version;
  const file = body.package_file;
  if (typeof version !== "string" || !/^\d+\.\d+\.\d+$/.test(version)) throw new ApiFail(400, "bad_request", "version must be MAJOR.MINOR.PATCH");
  if (typeof file !== "string") throw new ApiFail(400, "bad_request", "package_file is required");
  const pkg = readFileSync(file);
  const key = body.signer === "other" ? otherKey() : testKey();
  const signedVersion = typeof body.signed_version === "string" ? body.signed_version : version;
  const signature = signPackage(pkg, key, signedVersion);
  const served = Buffer.from(pkg);
  if (body.tamper === true) served[served.length >> 1] ^= 0xff;
  offers.set(dev, { version, body: served, signature, unknownSize: body.unknown_size === true });
  return { version, bytes: served.length };
}

export function clearUpdateOffer(dev: DevServer): unknown {
  return { cleared: offers.delete(dev) };
}

const CHECK = /^\/update\/[a-z0-9_]+\/[a-z0-9_]+\/[0-9A-Za-z.+-]+$/;
const PACKAGE = /^\/update-packages\/([0-9.]+)\.tar$/;

/** Answers the update endpoint's requests; false for any other path. */
export async function handleUpdateRequests(dev: DevServer, req: IncomingMessage, res: ServerResponse, url: URL): Promise<boolean> {
  const isCheck = CHECK.test(url.pathname);
  const pkg = PACKAGE.exec(url.pathname);
  if (!isCheck && !pkg) return false;
  const offer = offers.get(dev);
  if (req.method !== "GET") {
    res.writeHead(405).end();
  } else if (isCheck) {
    if (!offer) {
      res.writeHead(204).end();
    } else {
      const text = JSON.stringify({
        version: offer.version,
        notes: `Brenvik POS ${offer.version}`,
        pub_date: new Date().toISOString(),
        url: `${dev.url}/update-packages/${offer.version}.tar`,
        signature: offer.signature,
      });
      res.writeHead(200, { "content-type": "application/json" }).end(text);
    }
  } else if (!offer || pkg![1] !== offer.version) {
    res.writeHead(404).end();
  } else if (offer.unknownSize) {
    res.writeHead(200, { "content-type": "application/x-tar" });
    for (let i = 0; i < offer.body.length; i += 65536) res.write(offer.body.subarray(i, i + 65536));
    res.end();
  } else {
    res.writeHead(200, { "content-type": "application/x-tar", "content-length": offer.body.length }).end(offer.body);
  }
  return true;
}
