// The media CDN's stand-in: product pictures and videos over https on 127.0.0.1, with a certificate
// made at start by a certificate authority of its own. The program trusts that authority only when told
// to: for this loopback origin alone (BRENVIK_MEDIA_CA_FILE, as the run command starts it) or in the
// screen tests (BRENVIK_TEST_CA_FILE with the test hooks on).
//
// Renditions are made on request from the address: "<path>/<variant>.webp" (variant thumb, small,
// medium, large or original) answers a PNG picture of one colour taken from the path, "<path>/video.mp4"
// a fixed body. A file uploaded to the double's upload store is served instead where one is held: a
// picture's "original.webp" for every picture variant (no smaller renditions are made), a shop
// banner's own rendition, a video's original for "video.mp4". How the real CDN stores them is not
// imitated; only the addresses are. GET /__hits tells tests how often each was downloaded.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import type { StoredObject, UploadStore } from "./uploadStore.js";

export interface MediaServer {
  /** The CDN base address, "https://127.0.0.1:PORT". */
  base: string;
  /** The certificate authority's certificate (PEM file) to trust. */
  caFile: string;
  /** Requests answered with a body, by path. */
  hits: Map<string, number>;
  /** Serves `body` at `path` (beginning "/files/") from now on; answers its https address. */
  publish(path: string, body: Buffer, type: string): string;
  close(): Promise<void>;
}

const IMAGE_VARIANTS = new Set(["thumb", "small", "medium", "large", "original"]);
const SIDE = { thumb: 40, small: 120, medium: 240, large: 480, original: 240 } as Record<string, number>;

function openssl(args: string[]): void {
  execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
}

/** A certificate authority and a server certificate for 127.0.0.1 signed by it, written to `dir`. */
export function makeTestCertificates(dir: string): { caFile: string; keyFile: string; certFile: string } {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const f = (name: string) => join(dir, name);
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl(["req", "-x509", ...ec, "-subj", "/CN=Brenvik test media CA", "-days", "2",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
    "-keyout", f("ca.key"), "-out", f("ca.pem")]);
  openssl(["req", ...ec, "-subj", "/CN=127.0.0.1", "-keyout", f("server.key"), "-out", f("server.csr")]);
  writeFileSync(f("server.ext"),
    "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  openssl(["x509", "-req", "-in", f("server.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-CAcreateserial",
    "-days", "2", "-extfile", f("server.ext"), "-out", f("server.pem")]);
  return { caFile: f("ca.pem"), keyFile: f("server.key"), certFile: f("server.pem") };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf: Buffer): number {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/** A square PNG of one colour, chosen by the asset's path so that two products look different. */
export function picture(path: string, side: number): Buffer {
  const [r, g, b] = createHash("sha256").update(path).digest();
  const row = Buffer.alloc(1 + side * 3);
  for (let x = 0; x < side; x++) row.set([r, g, b], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: side }, () => row));
  const head = Buffer.alloc(13);
  head.writeUInt32BE(side, 0);
  head.writeUInt32BE(side, 4);
  head.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", head),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const VIDEO_BODY = Buffer.from("brenvik test video\n".repeat(64));

const VIDEO_EXTENSIONS = ["mp4", "quicktime", "webm", "x-matroska"];

/** The uploaded file that stands for `<path>/<variant>.<ext>`, if the store holds one. */
export function uploadedRendition(store: UploadStore, path: string, variant: string, ext: string): StoredObject | undefined {
  if (ext === "webp") return store.object(`${path}/${variant}.webp`) ?? (IMAGE_VARIANTS.has(variant) ? store.object(`${path}/original.webp`) : undefined);
  if (variant !== "video") return undefined;
  for (const e of VIDEO_EXTENSIONS) {
    const o = store.object(`${path}/original.${e}`);
    if (o) return o;
  }
  return undefined;
}

export async function startMediaServer(opts: { dir: string; port?: number; uploads?: () => UploadStore }): Promise<MediaServer> {
  const certs = makeTestCertificates(opts.dir);
  const hits = new Map<string, number>();
  const files = new Map<string, { body: Buffer; type: string }>();
  const server: Server = createServer(
    { key: readFileSync(certs.keyFile), cert: readFileSync(certs.certFile) },
    (req, res) => {
      const path = decodeURIComponent(new URL(req.url ?? "/", "https://media.invalid").pathname);
      if (path === "/__hits") {
        // What tests count: how often each rendition was downloaded.
        res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(Object.fromEntries(hits)));
        return;
      }
      const m = /^\/(.+)\/([a-z]+)\.(webp|mp4)$/.exec(path);
      let body: Buffer | null = null;
      let type = "";
      const file = req.method === "GET" ? files.get(path) : undefined;
      const uploaded = !file && req.method === "GET" && m && opts.uploads ? uploadedRendition(opts.uploads(), m[1], m[2], m[3]) : undefined;
      if (file) {
        body = file.body;
        type = file.type;
      } else if (uploaded) {
        body = uploaded.body;
        type = uploaded.type;
      } else if (req.method === "GET" && m && !m[1].split("/").includes("..")) {
        if (m[3] === "webp" && IMAGE_VARIANTS.has(m[2])) {
          body = picture(m[1], SIDE[m[2]]);
          type = "image/png";
        } else if (m[3] === "mp4" && m[2] === "video") {
          body = VIDEO_BODY;
          type = "video/mp4";
        }
      }
      if (!body) {
        res.writeHead(404, { "content-type": "text/plain", "content-length": "9" }).end("not found");
        return;
      }
      hits.set(path, (hits.get(path) ?? 0) + 1);
      res.writeHead(200, { "content-type": type, "content-length": String(body.length), "cache-control": "no-store" });
      res.end(body);
    },
  );
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(opts.port ?? 0, "127.0.0.1", () => resolve());
  });
  const port = (server.address() as { port: number }).port;
  const base = `https://127.0.0.1:${port}`;
  // Whoever started the double reads the address from here: standard output carries one line only.
  writeFileSync(join(opts.dir, "media-base"), base);
  return {
    base,
    caFile: certs.caFile,
    hits,
    publish(path, body, type) {
      if (!path.startsWith("/files/")) throw new Error("published files live under /files/");
      files.set(path, { body, type });
      return base + path.split("/").map(encodeURIComponent).join("/");
    },
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
