// Files the person asked for, put in their Downloads folder. In the desktop runtime the shell writes
// them (its file operation takes direct entries of Downloads only); in a browser the browser's own
// download does. Page thread only.
import { invoke, isDesktop } from "../native/bridge";
import { downloadFile } from "../staff/downloadFile";

function base64(bytes: Uint8Array): string {
  let bin = "";
  // In slices: one String.fromCharCode call per byte would be slow, one for the whole file too large.
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

/** Writes the content as `fileName` into Downloads; answers where it went (the path, or the name in a browser). */
export async function saveToDownloads(fileName: string, content: string | Uint8Array, mime: string): Promise<string> {
  if (!isDesktop()) {
    await downloadFile(fileName, content, mime);
    return fileName;
  }
  const bytes = typeof content === "string" ? new TextEncoder().encode(content) : content;
  return invoke("plugin:fs|write_file", { path: fileName, baseDir: "Download", data: base64(bytes) });
}
