// Every child process a screen test starts, each in a process group of its own, so that stopping it
// also stops what it started (the driver's program, the program's web processes). The groups are
// killed when the test process ends, however it ends short of SIGKILL.
import { spawn } from "node:child_process";
import { closeSync, openSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";

const groups = new Set();
const folders = new Set();

/** Removes `dir` when the test process ends, unless `forget` was called for it first. */
export function removeOnExit(dir) {
  folders.add(dir);
  return { forget: () => folders.delete(dir) };
}

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // already gone
  }
}

function killAll() {
  for (const pid of groups) killGroup(pid, "SIGKILL");
  groups.clear();
  for (const dir of folders) rmSync(dir, { recursive: true, force: true });
  folders.clear();
}

process.on("exit", killAll);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => {
    killAll();
    process.exit(128 + (signal === "SIGINT" ? 2 : signal === "SIGTERM" ? 15 : 1));
  });
}

/**
 * A started child. `output` is the file its standard output and error go to.
 * @typedef {{ pid: number, output: string, exited: Promise<number|null>, ended: boolean, stop: (graceMs?: number) => Promise<void> }} Child
 */

/**
 * Starts `command` in a new process group, its output appended to `output`; extra file
 * descriptors are passed as `stdio` entries after the first three.
 * @returns {Child}
 */
export function startChild(command, args, { env = process.env, output, extraStdio = [] }) {
  // The output file is the child's own: no pipe of ours keeps the test process waiting for it.
  const log = openSync(output, "a");
  const child = spawn(command, args, { env, detached: true, stdio: ["ignore", log, log, ...extraStdio] });
  closeSync(log);
  if (child.pid === undefined) throw new Error(`${command} could not be started`);
  const pid = child.pid;
  groups.add(pid);
  // A test that ends, passed or failed, is not held up by its children: the exit handler ends them.
  child.unref();
  const exited = new Promise((resolve) => {
    child.on("exit", (code) => resolve(code));
    child.on("error", () => resolve(null));
  });
  let ended = false;
  void exited.then(() => (ended = true));
  return {
    pid,
    output,
    exited,
    /** True once the process has ended. */
    get ended() {
      return ended;
    },
    /** SIGTERM to the group, SIGKILL to whatever is left after a grace period. */
    async stop(graceMs = 3000) {
      if (!groups.has(pid)) return;
      killGroup(pid, "SIGTERM");
      let timer;
      await Promise.race([exited, new Promise((resolve) => (timer = setTimeout(resolve, graceMs)))]);
      clearTimeout(timer);
      killGroup(pid, "SIGKILL");
      groups.delete(pid);
      await exited;
    },
  };
}

/** Polls `check` (async, truthy when done) every 100 ms until `timeoutMs`; throws `what` then. */
export async function waitFor(what, check, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/**
 * The port on which process `pid` itself listens on 127.0.0.1 (read from /proc: its sockets, and the
 * kernel's table of listening ones), or null while it listens on none.
 */
export function listeningPort(pid) {
  const sockets = new Set();
  try {
    for (const fd of readdirSync(`/proc/${pid}/fd`)) {
      try {
        const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
        if (m) sockets.add(m[1]);
      } catch {
        // closed meanwhile
      }
    }
  } catch {
    return null;  // ended
  }
  // sl local rem st ... inode: "0: 0100007F:AE21 00000000:0000 0A ... 12345 ..."; 0A is LISTEN.
  for (const line of readFileSync("/proc/net/tcp", "utf8").split("\n").slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f.length > 9 && f[3] === "0A" && f[1].startsWith("0100007F:") && sockets.has(f[9])) return parseInt(f[1].slice(9), 16);
  }
  return null;
}

/** The program the driver started: the driver's child named like the program. */
export function programPid(driverPid) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;
    }
    // pid (comm) state ppid ...: comm may hold spaces, so read after its closing bracket.
    const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (ppid === driverPid && comm.startsWith("brenvik-pos")) return Number(entry);
  }
  throw new Error(`no program started by the driver ${driverPid}`);
}
