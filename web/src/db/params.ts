import type { Params } from "../native/bridge";

// Values are normalised in the page because the native side binds by JSON type:
// undefined must become null (JSON has no undefined), and arrays are sent as their
// JSON text so that they bind as TEXT on every path.
export function normaliseValue(value: unknown): unknown {
  if (value === undefined) return null;
  if (Array.isArray(value)) return JSON.stringify(value);
  return value;
}

export function normaliseParams(params: Params | undefined): Params {
  const out: Params = {};
  if (!params) return out;
  for (const [key, value] of Object.entries(params)) out[key] = normaliseValue(value);
  return out;
}

/**
 * Rewrites positional "?" placeholders to ":p0", ":p1", ... Every "?" is replaced, even inside a
 * quoted literal, so statements holding a literal "?" must be written with named placeholders.
 */
export function toNamedParams(sql: string, values?: unknown[] | Params): { sql: string; params: Params } {
  if (!Array.isArray(values)) return { sql, params: normaliseParams(values ?? {}) };
  let n = 0;
  const params: Params = {};
  const text = sql.replace(/\?/g, () => {
    const key = `p${n}`;
    const value = values[n];
    params[key] = value === undefined || value === null ? null : normaliseValue(value);
    n += 1;
    return `:${key}`;
  });
  return { sql: text, params };
}

const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;

/** A table or column name spliced into SQL text, checked and double-quoted. */
export function quoteIdent(name: string): string {
  if (!IDENTIFIER.test(name)) throw new Error(`Invalid SQL identifier: "${name}"`);
  return `"${name}"`;
}

export function isIdentifier(name: string): boolean {
  return IDENTIFIER.test(name);
}
