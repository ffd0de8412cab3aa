// What the settings page says when the pole display's test fails: one sentence a shop can act on,
// chosen by the native error's text, with that text kept beneath it.

export interface PoleTestFailure {
  message: string;
  description: string;
}

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

const RULES: ReadonlyArray<{ patterns: RegExp; message: (port: string) => string }> = [
  {
    patterns: /not found|no such file|cannot find the file|does not exist/i,
    message: (port) => `${port} isn't connected. Plug the display in, press refresh and pick its port again.`,
  },
  {
    // On this system a port refused for permission is one this user may not open, not one in use:
    // serial ports belong to a group ("dialout" on Debian).
    patterns: /permission denied/i,
    message: (port) =>
      `${port} can't be opened by this user. Ask whoever looks after this computer to add you to the group that may use serial ports ("dialout" on Debian), then sign out of the computer and back in.`,
  },
  {
    patterns: /access is denied|resource busy|in use/i,
    message: (port) => `${port} is being used by another app. Close other POS or serial apps, then try again.`,
  },
  {
    patterns: /timed out|timeout|write whole buffer/i,
    message: (port) => `The display on ${port} didn't take the data. Check its cable and power.`,
  },
];

export function poleTestFailure(error: unknown, portName: string): PoleTestFailure {
  const text = errorText(error);
  const port = portName || "This port";
  const rule = RULES.find((r) => r.patterns.test(text));
  return {
    message: rule ? rule.message(port) : "The display test failed.",
    description: text === "" ? "No error text came back." : text,
  };
}
