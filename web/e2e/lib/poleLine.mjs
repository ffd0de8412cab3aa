// A pole display's serial line for the screen tests: a socat pseudo-terminal pair, the program writing
// to one end by its /dev/pts name, `cat` keeping every byte that reaches the other in a file.
import { existsSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startChild, waitFor } from "./children.mjs";

/** Starts the pair under `tmp`; answers the port to give the program and the file of received bytes. */
export async function startPoleLine(tmp) {
  const display = join(tmp, "pole-display");
  const reader = join(tmp, "pole-reader");
  const received = join(tmp, "pole-received.bin");
  startChild("socat", [`pty,raw,echo=0,link=${display}`, `pty,raw,echo=0,link=${reader}`], { output: join(tmp, "socat.log") });
  await waitFor("socat's pseudo-terminals", () => existsSync(display) && existsSync(reader));
  writeFileSync(received, "");
  startChild("cat", [reader], { output: received });
  // The display's end by its own name, which the program is given as its one serial port.
  return { port: realpathSync(display), received };
}
