// Hands a file to the web view as a download. The window shell leaves downloads to the web
// view's own handling, which writes them into the person's Downloads folder under the suggested name;
// in a browser it is the browser's own download. Page thread only.

/** Starts the download of the file's content as `fileName`; the object address is released once it has been taken. */
export async function downloadFile(fileName: string, content: string | Uint8Array, mime: string): Promise<void> {
  const type = typeof content === "string" ? `${mime};charset=utf-8` : mime;
  const url = URL.createObjectURL(new Blob([content as BlobPart], { type }));
  try {
    const a = document.createElement("a");
    a.href = url;
    a.download = fileName;
    a.rel = "noopener";
    a.style.display = "none";
    document.body.appendChild(a);
    a.click();
    a.remove();
  } finally {
    // The download reads the blob asynchronously: keep the address alive a little while.
    setTimeout(() => URL.revokeObjectURL(url), 30_000);
  }
}
