// What the program's web view has written of its local storage to disk, where a program started again
// reads it. The web view writes a change a moment after the page makes it, later on a busy machine, so
// a road that stops the program after a change waits until the change is there.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./children.mjs";

/** The web view's local storage files (its databases and their write-ahead logs) under `dir`. */
function storageFiles(dir) {
  const found = [];
  const walk = (d) => {
    let entries;
    try {
      entries = readdirSync(d, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const path = join(d, e.name);
      if (e.isDirectory()) walk(path);
      else if (/localstorage/i.test(path)) found.push(path);
    }
  };
  walk(dir);
  return found;
}

/**
 * Waits until `text` (a value the page stored, unique to this change) is in the web view's local
 * storage files of `program`, in either of the encodings the web view keeps text in.
 * @param {import("./program.mjs").ProgramInstance} program
 */
export function waitForLocalStorageOnDisk(program, text, timeoutMs = 60000) {
  const forms = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  const dir = join(program.dataDir, "webview");
  return waitFor(`"${text}" in the web view's local storage on disk (${dir})`, () =>
    storageFiles(dir).some((file) => {
      let bytes;
      try {
        bytes = readFileSync(file);
      } catch {
        return false;
      }
      return forms.some((f) => bytes.includes(f));
    }), timeoutMs);
}
