// Hands a text file to the web view as a download. The window shell leaves downloads to the web
// view's own handling, which writes them into the person's Downloads folder under the suggested name;
// in a browser it is the browser's own download. Page thread only.

/** Starts the download of `text` as `fileName`; the object address is released once it has been taken. */
export async function downloadTextFile(fileName: string, text: string, mime: string): Promise<void> {
  const url = URL.createObjectURL(new Blob([text], { type: `${mime};charset=utf-8` }));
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
