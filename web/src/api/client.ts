// The one REST client. Thread rule: the page's single thread; calls run concurrently and the client
// keeps no per-call state between them. Lifetime: one configuration per page load (a later configure
// replaces it).
import { ApiError, RequestTimeoutError } from "./errors";

export interface DeviceMeta {
  platform: string;
  appVersion: string;
}

/** Limits on requests that would otherwise wait for ever on a stalled connection. */
export interface RequestLimits {
  /** Long transfers: until the answer's headers arrive. */
  connectMs: number;
  /** Ordinary requests: the whole exchange, body included. */
  requestMs: number;
  /** Long transfers: the longest pause between two pieces of the body. */
  idleMs: number;
}

export const DEFAULT_LIMITS: RequestLimits = { connectMs: 10_000, requestMs: 60_000, idleMs: 30_000 };

export interface ApiClientConfig {
  baseUrl: string;
  getAccessToken: () => Promise<string | null>;
  /** Gets the token the refused call carried, so a refresh that already replaced it is not repeated. */
  onUnauthorized?: (refusedToken: string | null) => Promise<void>;
  onError?: (error: ApiError, path: string) => void;
  getHeaders?: () => Promise<Record<string, string>>;
  getDeviceToken?: (shopId: string) => Promise<string | null>;
  deviceMeta?: DeviceMeta;
  fetch?: typeof fetch;
  limits?: Partial<RequestLimits>;
}

export interface RequestOptions {
  method?: string;
  body?: unknown;
  skipAuth?: boolean;
  allowUnauthorizedRetry?: boolean;
  headers?: Record<string, string>;
  signal?: AbortSignal;
  /** A long transfer gets the connect and idle limits instead of the whole-request limit. */
  transfer?: "long";
  /** Replaces the whole-request limit of this call. */
  timeoutMs?: number;
}

export const SELLING_HEADER = "X-Selling-As";
export const REAUTH_HEADER = "X-Reauth-Code";
export const DEVICE_TOKEN_HEADER = "X-Device-Token";

export const UNAUTHENTICATED_PATHS: ReadonlySet<string> = new Set([
  "/v1/auth/refresh",
  "/v1/auth/signout",
  "/v1/auth/otp/request",
  "/v1/auth/otp/verify",
  "/v1/auth/oauth/token",
  "/v1/device-pairing/start",
  "/v1/device-pairing/claim",
  "/v1/device-auth/refresh",
]);

const NOT_CONFIGURED = "[ApiClient] Call ApiClient.configure({ baseUrl, ... }) at app startup before making requests.";
const SHOP_PATH = /^\/v1\/shops\/([0-9A-Fa-f-]{36})(?:[/?]|$)/;

/** The shop id a path is scoped to, when its segment after /v1/shops/ is a 36-character id. */
export function shopIdOfPath(path: string): string | null {
  return SHOP_PATH.exec(path)?.[1] ?? null;
}

export class RestClient {
  private config: ApiClientConfig | null = null;

  configure(config: ApiClientConfig): void {
    this.config = config;
  }

  private get cfg(): ApiClientConfig {
    if (!this.config) throw new Error(NOT_CONFIGURED);
    return this.config;
  }

  get baseUrl(): string {
    return this.cfg.baseUrl;
  }

  get deviceMeta(): DeviceMeta | null {
    return this.config?.deviceMeta ?? null;
  }

  async getAccessToken(): Promise<string | null> {
    const getter = this.config?.getAccessToken;
    return getter ? ((await getter()) ?? null) : null;
  }

  async deviceToken(shopId: string): Promise<string | null> {
    try {
      return (await this.config?.getDeviceToken?.(shopId)) || null;
    } catch {
      return null;
    }
  }

  async extraHeaders(): Promise<Record<string, string>> {
    try {
      return (await this.config?.getHeaders?.()) ?? {};
    } catch {
      return {};
    }
  }

  async request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
    const cfg = this.cfg;
    const open = UNAUTHENTICATED_PATHS.has(path);
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    let token: string | null = null;
    if (!options.skipAuth && !open) {
      token = await this.getAccessToken();
      if (token) headers["Authorization"] = `Bearer ${token}`;
      Object.assign(headers, await this.extraHeaders());
    }
    if (!options.skipAuth) {
      const shopId = shopIdOfPath(path);
      if (shopId) {
        const device = await this.deviceToken(shopId);
        if (device) headers[DEVICE_TOKEN_HEADER] = device;
      }
    }
    Object.assign(headers, options.headers);

    const init: RequestInit = { method: options.method ?? "GET", headers };
    if (options.body !== undefined) init.body = JSON.stringify(options.body);
    const { status, statusText, text } = await this.send(cfg.baseUrl + path, init, options);

    if (status === 401 && !open && options.allowUnauthorizedRetry !== false && cfg.onUnauthorized) {
      await cfg.onUnauthorized(token);
      return this.request<T>(path, { ...options, allowUnauthorizedRetry: false });
    }
    if (status < 200 || status > 299) {
      const error = ApiError.fromAnswer(status, statusText, parseJson(text));
      cfg.onError?.(error, path);
      throw error;
    }
    if (status === 204) return undefined as T;
    return parseJson(text) as T;
  }

  /** One exchange under the time limits; a limit that fires rejects with RequestTimeoutError. */
  private async send(url: string, init: RequestInit, options: RequestOptions): Promise<{ status: number; statusText: string; text: string }> {
    const cfg = this.cfg;
    const limits = { ...DEFAULT_LIMITS, ...cfg.limits };
    const doFetch = cfg.fetch ?? globalThis.fetch.bind(globalThis);
    const ctl = new AbortController();
    let stoppedBy: RequestTimeoutError | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const arm = (limit: RequestTimeoutError["limit"], ms: number) => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        stoppedBy = new RequestTimeoutError(limit, ms);
        ctl.abort(stoppedBy);
      }, ms);
    };
    const caller = options.signal;
    const onCallerAbort = () => ctl.abort(caller?.reason);
    if (caller?.aborted) onCallerAbort();
    else caller?.addEventListener("abort", onCallerAbort);

    const long = options.transfer === "long";
    if (long) arm("connect", limits.connectMs);
    else arm("request", options.timeoutMs ?? limits.requestMs);
    try {
      const res = await doFetch(url, { ...init, signal: ctl.signal });
      let text: string;
      if (long && res.body) {
        arm("idle", limits.idleMs);
        text = await readIdle(res.body, () => arm("idle", limits.idleMs));
      } else {
        text = await res.text();
      }
      return { status: res.status, statusText: res.statusText, text };
    } catch (e) {
      if (stoppedBy) throw stoppedBy;
      throw e;
    } finally {
      clearTimeout(timer);
      caller?.removeEventListener("abort", onCallerAbort);
    }
  }
}

async function readIdle(body: ReadableStream<Uint8Array>, onPiece: () => void): Promise<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let out = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    onPiece();
    out += decoder.decode(value, { stream: true });
  }
  return out + decoder.decode();
}

function parseJson(text: string): unknown {
  if (text === "") return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** The application's client, configured once at start-up. */
export const ApiClient = new RestClient();
