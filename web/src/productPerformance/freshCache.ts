// Answers kept in memory for a while, so that going back to a period or month already read shows it
// at once. An entry is fresh for `freshMs` (read again after that) and dropped after `keepMs`.

interface Entry<T> {
  value: T;
  at: number;
  freshMs: number;
  keepMs: number;
}

export class FreshCache<T> {
  private entries = new Map<string, Entry<T>>();

  /** The answer when still fresh; null when missing or stale. */
  fresh(key: string, now = Date.now()): T | null {
    const e = this.entries.get(key);
    if (!e) return null;
    const age = now - e.at;
    if (age >= e.keepMs) {
      this.entries.delete(key);
      return null;
    }
    return age < e.freshMs ? e.value : null;
  }

  put(key: string, value: T, freshMs: number, keepMs: number = freshMs, now = Date.now()): void {
    this.entries.set(key, { value, at: now, freshMs, keepMs });
    for (const [k, e] of this.entries) if (now - e.at >= e.keepMs) this.entries.delete(k);
  }

  clear(): void {
    this.entries.clear();
  }
}
