// The hosting screens' handle on one upload at a time: start it with a picked file, watch its progress,
// read its result or its failure's text. A newer pick wins: the answer of an older one is ignored.
import { useCallback, useRef, useState } from "react";
import { handleErrorsText } from "../api/errors";
import { log } from "../log";

export type UploadRun<T> = (file: File, onProgress: (percent: number | null) => void) => Promise<T>;

export interface UploadState<T> {
  status: "idle" | "uploading" | "done" | "failed";
  /** 0 to 100 while running; null when nothing is to be shown. */
  progress: number | null;
  result: T | null;
  error: string | null;
}

const IDLE: UploadState<never> = { status: "idle", progress: null, result: null, error: null };

export function useUpload<T>(run: UploadRun<T>): UploadState<T> & { start(file: File): Promise<T | null>; reset(): void } {
  const [state, setState] = useState<UploadState<T>>(IDLE);
  const latest = useRef(0);
  const runRef = useRef(run);
  runRef.current = run;

  const start = useCallback(async (file: File): Promise<T | null> => {
    const mine = ++latest.current;
    const mineOnly = (s: Partial<UploadState<T>>) => mine === latest.current && setState((prev) => ({ ...prev, ...s }));
    setState({ status: "uploading", progress: 0, result: null, error: null });
    try {
      const result = await runRef.current(file, (p) => mineOnly({ progress: p === null ? null : Math.round(p) }));
      mineOnly({ status: "done", result, progress: 100 });
      return mine === latest.current ? result : null;
    } catch (e) {
      log.warn("Upload failed", e);
      mineOnly({ status: "failed", error: handleErrorsText(e), progress: null });
      return null;
    }
  }, []);

  const reset = useCallback(() => {
    latest.current++;
    setState(IDLE);
  }, []);

  return { ...state, start, reset };
}
