// Injected by startup.sh into the program's till window and into the bare window: prints the wall
// clock time of the page's first contentful paint (ms since the epoch) once, on standard output.
(() => {
  if (window.top !== window) return;
  const say = (t) => console.log(`FIRST-PAINT ${(performance.timeOrigin + t).toFixed(1)}`);
  const seen = performance.getEntriesByName("first-contentful-paint")[0];
  if (seen) return say(seen.startTime);
  new PerformanceObserver((list, observer) => {
    const fcp = list.getEntriesByName("first-contentful-paint")[0];
    if (fcp) { observer.disconnect(); say(fcp.startTime); }
  }).observe({ type: "paint", buffered: true });
})();
