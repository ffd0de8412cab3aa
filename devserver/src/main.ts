// Command line: node dist/main.js [--port N] [--seed FILE] [--lsn-start HI/LO] [--ping-interval-ms N]
//   [--media-dir DIR [--media-port N]] [--data-dir DIR]

import { parseLsn } from "./lsn.js";
import { startMediaServer } from "./media.js";
import { uploadsOf } from "./uploadStore.js";
import { defaultSeed, readSeedFile } from "./seed.js";
import { startServer } from "./server.js";

interface Args {
  port: number;
  seed: string | null;
  lsnStart: bigint | undefined;
  pingIntervalMs: number | undefined;
  mediaDir: string | null;
  mediaPort: number;
  dataDir: string | null;
}

const USAGE =
  "usage: main.js [--port N] [--seed FILE] [--lsn-start HI/LO] [--ping-interval-ms N] [--media-dir DIR [--media-port N]] [--data-dir DIR]";

function parseArgs(argv: string[]): Args {
  const args: Args = { port: 8787, seed: null, lsnStart: undefined, pingIntervalMs: undefined, mediaDir: null, mediaPort: 0, dataDir: null };
  for (let i = 0; i < argv.length; i++) {
    const [flag, inline] = argv[i].split(/=(.*)/s, 2);
    const value = (): string => {
      const v = inline ?? argv[++i];
      if (v === undefined) throw new Error(`${flag} needs a value`);
      return v;
    };
    switch (flag) {
      case "--port":
      case "--media-port": {
        const v = value();
        if (!/^\d+$/.test(v) || Number(v) > 65535) throw new Error(`bad port ${v}`);
        if (flag === "--port") args.port = Number(v);
        else args.mediaPort = Number(v);
        break;
      }
      case "--media-dir":
        args.mediaDir = value();
        break;
      case "--data-dir":
        args.dataDir = value();
        break;
      case "--seed":
        args.seed = value();
        break;
      case "--lsn-start": {
        const v = value();
        const lsn = parseLsn(v);
        if (lsn === null) throw new Error(`bad LSN ${v}`);
        args.lsnStart = lsn;
        break;
      }
      case "--ping-interval-ms": {
        const v = value();
        if (!/^\d+$/.test(v)) throw new Error(`bad interval ${v}`);
        args.pingIntervalMs = Number(v);
        break;
      }
      case "--help":
      case "-h":
        console.log(USAGE);
        process.exit(0);
        break;
      default:
        throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  return args;
}

async function main(): Promise<void> {
  let args: Args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(`${(e as Error).message}\n${USAGE}`);
    process.exit(2);
  }
  const seed = args.seed ? readSeedFile(args.seed) : defaultSeed();
  const server = await startServer({
    port: args.port,
    seed,
    lsnStart: args.lsnStart,
    pingIntervalMs: args.pingIntervalMs,
    dataDir: args.dataDir ?? undefined,
  });
  const media = args.mediaDir ? await startMediaServer({ dir: args.mediaDir, port: args.mediaPort, uploads: () => uploadsOf(server) }) : null;
  server.fileHost = media;
  // Tests that start the server read this line, the first, to learn the port.
  console.log(`listening on ${server.url}`);
  if (args.dataDir) console.log(`keeping the shop in ${args.dataDir} (position ${server.store.currentLsn})`);
  const stop = () => {
    void Promise.all([server.close(), media?.close()]).then(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

main().catch((e) => {
  console.error(e instanceof Error ? e.message : e);
  process.exit(1);
});
