import { vi } from "vitest";
import { setBridgeForTests, type NativeBridge } from "../../src/native/bridge";
import type { PoleDisplayProfile } from "../../src/displays/poleDisplayConfig";

export interface PoleCall {
  cmd: string;
  profile?: PoleDisplayProfile;
  lines?: string[];
}

/** A desktop shell whose pole commands are recorded; `answer` decides each command's outcome. */
export function poleShell(answer: (cmd: string, args: unknown) => unknown = () => null) {
  const calls: PoleCall[] = [];
  const shell: NativeBridge = {
    label: "main",
    config: {},
    invoke: vi.fn(async (cmd: string, args?: unknown) => {
      calls.push({ cmd, ...(args as object) });
      return answer(cmd, args);
    }),
    listen: async () => () => {},
    emit: async () => null,
    emitTo: async () => null,
  };
  setBridgeForTests(shell);
  return { calls, writes: () => calls.filter((c) => c.cmd === "write_pole_display").map((c) => c.lines) };
}

/** The bytes the display receives for a write, as the native writer lays them out. */
export function onTheLine(call: PoleCall): string {
  const p = call.profile!;
  const lines = call.lines!.slice(0, p.line_count).map((l) => l.slice(0, p.line_width).padEnd(p.line_width, " "));
  return String.fromCharCode(...p.clear_command) + lines.join(String.fromCharCode(...p.line_break_command));
}

export function memoryStorage(seed: Record<string, string> = {}) {
  const data = new Map(Object.entries(seed));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
  };
}
