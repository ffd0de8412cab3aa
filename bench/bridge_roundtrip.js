// Injected into the till window by bridge_roundtrip.sh. Times sequential round trips of a trivial
// command through the bridge (inline on the main thread, and as a task on the runtime) against a
// bare WebKit script-message echo in the same page, and reports per-call medians.
// With window.__BENCH_MEDIA_URL set (bridge_roundtrip.sh serves a picture on loopback), it also
// times resolve_media of an item already in the media cache.
(async () => {
  const B = window.__BRENVIK__;
  const echo = window.webkit.messageHandlers.brenvikEcho;
  const args = { n: 1, text: "ping" };
  const message = JSON.stringify({ kind: "invoke", cmd: "__test_echo_inline", args });
  const variants = {
    bare_echo: () => echo.postMessage(message),
    inline_command: () => B.invoke("__test_echo_inline", args),
    task_command: () => B.invoke("__test_echo", { ...args, quiet: true }),
  };
  if (window.__BENCH_MEDIA_URL) {
    const req = { normalizedPath: "bench/p.webp", variant: "thumb", mediaType: "image", version: 1, remoteUrl: window.__BENCH_MEDIA_URL };
    for (let i = 0; i < 500 && (await B.invoke("resolve_media", { req })).status !== "hit"; i++)
      await new Promise((r) => setTimeout(r, 20));
    variants.media_hit = () => B.invoke("resolve_media", { req });
  }
  const BATCH = 100; // performance.now() is coarse: time batches, divide
  const ROUNDS = 40;
  const batch = async (fn) => {
    const t0 = performance.now();
    for (let i = 0; i < BATCH; i++) await fn();
    return ((performance.now() - t0) * 1000) / BATCH; // microseconds per call
  };
  const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  };
  for (const fn of Object.values(variants)) for (let i = 0; i < 4; i++) await batch(fn); // warm-up
  const samples = Object.fromEntries(Object.keys(variants).map((k) => [k, []]));
  for (let r = 0; r < ROUNDS; r++) for (const [k, fn] of Object.entries(variants)) samples[k].push(await batch(fn));
  const p95 = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.min(s.length - 1, Math.ceil(0.95 * s.length) - 1)];
  };
  const ratio = (a, b) => Math.round((a / b) * 100) / 100;
  const result = {};
  const base = median(samples.bare_echo);
  for (const k of Object.keys(variants)) {
    const m = median(samples[k]);
    result[k] = { median_us: Math.round(m), p95_us: Math.round(p95(samples[k])), ratio: ratio(m, base) };
  }
  if (samples.media_hit)
    result.media_hit_to_task = {
      median: ratio(median(samples.media_hit), median(samples.task_command)),
      p95: ratio(p95(samples.media_hit), p95(samples.task_command)),
    };
  await B.invoke("__test_report", { what: "bench", data: result });
  B.invoke("__test_close_window", { label: "main" });
})().catch((e) => window.__BRENVIK__.invoke("__test_report", { what: "error", data: String(e) }));
