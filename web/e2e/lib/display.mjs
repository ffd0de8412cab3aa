// The X display the programs show their windows on: the one in DISPLAY when a test is given one,
// else a private Xvfb that the test owns.
import { closeSync, openSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startChild, waitFor } from "./children.mjs";

/** @returns {Promise<{ display: string, stop: () => Promise<void> }>} */
export async function startDisplay(tmp, { width = 1280, height = 800, useGiven = true } = {}) {
  if (useGiven && process.env.DISPLAY) return { display: process.env.DISPLAY, stop: async () => {} };
  const numberFile = join(tmp, "display");
  const fd = openSync(numberFile, "w");
  // -noreset: left to itself the server starts over whenever its last client leaves, as a road's
  // program does when it is killed or ends before the next is started, and closes the connection of a
  // program that connects meanwhile ("cannot open the display"), which a loaded machine makes likely.
  const xvfb = startChild("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-noreset"], {
    output: join(tmp, "xvfb.log"),
    extraStdio: [fd],
  });
  closeSync(fd);
  let number;
  try {
    number = await waitFor("Xvfb to start", () => {
      if (xvfb.ended) throw new Error(`Xvfb ended: ${readFileSync(join(tmp, "xvfb.log"), "utf8")}`);
      return readFileSync(numberFile, "utf8").trim();
    }, 15000);
  } catch (e) {
    await xvfb.stop();
    throw e;
  }
  return { display: `:${number}`, stop: () => xvfb.stop() };
}
