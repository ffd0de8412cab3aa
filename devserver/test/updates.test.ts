import assert from "node:assert/strict";
import { generateKeyPairSync, verify } from "node:crypto";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { control, start, tempDir } from "./helpers.js";

let dev: DevServer;
const dir = tempDir("update-key-");
const { publicKey, privateKey } = generateKeyPairSync("ed25519");
const keyId = Buffer.from("0123456789abcdef", "hex");
const pkgFile = join(dir, "p.tar");
const pkg = Buffer.alloc(200_000, 7);

before(async () => {
  const raw = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
  const file = `untrusted comment: test\n${Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64")}\n`;
  writeFileSync(join(dir, "updater-test.pub"), Buffer.from(file).toString("base64"));
  writeFileSync(join(dir, "updater-test.pem"), privateKey.export({ format: "pem", type: "pkcs8" }));
  writeFileSync(pkgFile, pkg);
  process.env.BRENVIK_UPDATE_KEY_DIR = dir;
  dev = await start();
});
after(() => dev.close());
beforeEach(() => control(dev, "POST", "/reset"));

const check = () => fetch(`${dev.url}/update/linux/x86_64/0.1.41`);

/** The four lines of a served signature file. */
function signatureLines(b64: string): string[] {
  return Buffer.from(b64, "base64").toString("utf8").trimEnd().split("\n");
}

describe("update endpoint", () => {
  test("answers 204 until a test offers an update", async () => {
    assert.equal((await check()).status, 204);
  });

  test("serves the offer signed by the test key, its version in the signed comment", async () => {
    await control(dev, "POST", "/update-offer", { version: "0.1.42", package_file: pkgFile });
    const answer = (await (await check()).json()) as { version: string; url: string; signature: string };
    assert.equal(answer.version, "0.1.42");
    const [, line, trusted, global] = signatureLines(answer.signature);
    const raw = Buffer.from(line, "base64");
    assert.deepEqual(raw.subarray(0, 10), Buffer.concat([Buffer.from("Ed"), keyId]));
    const body = Buffer.from(await (await fetch(answer.url)).arrayBuffer());
    assert.ok(verify(null, body, publicKey, raw.subarray(10)));
    const comment = trusted.slice("trusted comment: ".length);
    assert.match(comment, / version:0\.1\.42$/);
    assert.ok(verify(null, Buffer.concat([raw.subarray(10), Buffer.from(comment)]), publicKey, Buffer.from(global, "base64")));
  });

  test("can tamper, sign with another key, name another version or hide the size", async () => {
    await control(dev, "POST", "/update-offer", { version: "0.1.42", package_file: pkgFile, tamper: true, signer: "other", signed_version: "0.1.40", unknown_size: true });
    const answer = (await (await check()).json()) as { url: string; signature: string };
    const [, line, trusted] = signatureLines(answer.signature);
    assert.notDeepEqual(Buffer.from(line, "base64").subarray(2, 10), keyId);
    assert.match(trusted, /version:0\.1\.40$/);
    const res = await fetch(answer.url);
    assert.equal(res.headers.get("content-length"), null);
    const body = Buffer.from(await res.arrayBuffer());
    assert.equal(body.length, pkg.length);
    assert.notDeepEqual(body, pkg);
  });
});
