// The REST client pointed at the backend double, with a switch that makes requests to one path fail.
import { ApiClient } from "../../src/api/client";
import type { DevServer } from "./backend";

/**
 * Configures the client for `dev` with `token`; while `failing()` names a path ending, requests to
 * it answer the double's 500 envelope instead of reaching it.
 */
export function clientFailingOn(dev: DevServer, token: string, failing: () => string | null): void {
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    fetch: async (url, init) => {
      const path = failing();
      if (path && String(url).split("?")[0]!.endsWith(path)) {
        return new Response(JSON.stringify({ error: { code: "internal", message: "boom" } }), { status: 500 });
      }
      return fetch(url, init);
    },
  });
}
