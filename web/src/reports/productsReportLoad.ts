// The load of one report tab: asked again when the shop or period changes or Retry is pressed; an
// answer that arrives after a newer ask began is dropped, so a slow old period never overwrites a new one.
import { useCallback, useEffect, useRef, useState } from "react";
import { PlainError } from "../api/errors";

export interface ReportLoad<T> {
  data: T | null;
  failure: string | null;
  loading: boolean;
  reload: () => void;
}

export function useReportLoad<T>(read: () => Promise<T>, key: string): ReportLoad<T> {
  const [state, setState] = useState<{ data: T | null; failure: string | null; loading: boolean }>({ data: null, failure: null, loading: true });
  const asked = useRef(0);
  const readRef = useRef(read);
  readRef.current = read;
  const reload = useCallback(() => {
    const ask = ++asked.current;
    setState((s) => ({ ...s, loading: true, failure: null }));
    readRef.current().then(
      (data) => ask === asked.current && setState({ data, failure: null, loading: false }),
      (e: unknown) => ask === asked.current && setState({ data: null, failure: PlainError.own(e), loading: false }),
    );
  }, []);
  useEffect(reload, [key, reload]);
  return { ...state, reload };
}
