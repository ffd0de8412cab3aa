// A stand-in for the desktop's PDF viewer, installed as a program's default application for PDF and
// HTML files (its XDG folders): it only notes each file it is asked to open, one path a line. With
// `links` it is the system browser too, noting each http(s) address it is handed.
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const self = fileURLToPath(import.meta.url);

/** Makes the viewer the default for PDF and HTML (and links) of the program `name` before it starts; returns its log. */
export function installViewer(harness, name, { links = false } = {}) {
  const xdg = join(harness.tmp, name, "xdg");
  mkdirSync(join(xdg, "data/applications"), { recursive: true });
  mkdirSync(join(xdg, "config"), { recursive: true });
  const log = join(harness.tmp, `${name}-viewer.log`);
  writeFileSync(
    join(xdg, "data/applications/test-viewer.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test viewer\nExec=${process.execPath} ${self} ${log} %${links ? "u" : "f"}\n` +
      `MimeType=application/pdf;text/html;${links ? "x-scheme-handler/http;x-scheme-handler/https;" : ""}\nNoDisplay=true\n`,
  );
  const schemes = links ? "x-scheme-handler/http=test-viewer.desktop\nx-scheme-handler/https=test-viewer.desktop\n" : "";
  writeFileSync(join(xdg, "config/mimeapps.list"), `[Default Applications]\napplication/pdf=test-viewer.desktop\ntext/html=test-viewer.desktop\n${schemes}`);
  return log;
}

/** The files the viewer was asked to open so far. */
export function openedFiles(log) {
  return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
}

if (process.argv[1] === self) {
  const [log, file] = process.argv.slice(2);
  appendFileSync(log, `${file}\n`);
}
