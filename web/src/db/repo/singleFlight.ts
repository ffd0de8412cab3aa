// One save per record at a time. Page thread only; entries live while their work runs.
import { AppError } from "../../api/errors";

const running = new Map<string, { operation: string; work: Promise<unknown> }>();

export const SingleFlight = {
  run<T>(key: string, operation: string, work: () => Promise<T>): Promise<T> {
    const now = running.get(key);
    if (now) {
      if (now.operation === operation) return now.work as Promise<T>;
      return Promise.reject(new AppError("This record is still being saved. Try again in a moment.", "IN_PROGRESS"));
    }
    const p = Promise.resolve().then(work);
    const entry = { operation, work: p };
    running.set(key, entry);
    const forget = () => {
      if (running.get(key) === entry) running.delete(key);
    };
    p.then(forget, forget);
    return p;
  },
};
