// Opens an outside address: on the desktop in the system's browser, in a browser in a new tab.
// Only https addresses leave the application.
import { bridge } from "./bridge";

export async function openOutside(url: string): Promise<void> {
  if (!url.startsWith("https://")) return;
  const b = bridge();
  if (b) await b.invoke("plugin:opener|open_url", { url });
  else window.open(url, "_blank", "noopener");
}
