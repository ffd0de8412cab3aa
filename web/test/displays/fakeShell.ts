// A window shell that records what the second screen asks of it and lets a test answer.
import type { EventMessage, NativeBridge } from "../../src/native/bridge";

export interface FakeShell extends NativeBridge {
  calls: { cmd: string; args: unknown }[];
  emitted: { target: string | null; event: string; payload: unknown }[];
  answer: (cmd: string, args: unknown) => Promise<unknown>;
  fire(event: string, payload?: unknown): void;
  listeners: Map<string, Set<(m: EventMessage<unknown>) => void>>;
}

export function fakeShell(label = "main"): FakeShell {
  const listeners = new Map<string, Set<(m: EventMessage<unknown>) => void>>();
  const shell: FakeShell = {
    label,
    config: {},
    calls: [],
    emitted: [],
    listeners,
    answer: async () => null,
    invoke(cmd, args) {
      shell.calls.push({ cmd, args });
      return shell.answer(cmd, args);
    },
    async listen(event, cb) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(cb);
      return () => listeners.get(event)?.delete(cb);
    },
    async emit(event, payload) {
      shell.emitted.push({ target: null, event, payload });
      return null;
    },
    async emitTo(target, event, payload) {
      shell.emitted.push({ target, event, payload });
      return null;
    },
    fire(event, payload) {
      for (const cb of [...(listeners.get(event) ?? [])]) cb({ event, id: 1, payload });
    },
  };
  return shell;
}
