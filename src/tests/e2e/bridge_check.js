// Run in the till window by the end-to-end test (BRENVIK_E2E_SCRIPT with BRENVIK_TEST_HOOKS=1).
// Checks the bridge from the page's side and reports through __test_report: one "ready" report with
// the list of failed checks, then one "deep-link" report per deep-link event.
(async () => {
  const B = window.__BRENVIK__;
  if (location.protocol !== "brenvik:") {
    // A page of another origin: it gets no bridge, and a message posted to the core's handler by
    // hand is refused. It cannot report through a command, so it tells the test through the console
    // (standard output under the test hooks).
    const handler = window.webkit.messageHandlers.brenvik;
    const said = await handler.postMessage(JSON.stringify({ kind: "invoke", cmd: "__test_echo_inline", args: {} })).then(
      (text) => { const reply = JSON.parse(text); return reply.ok ? "answered" : `refused: ${reply.value}`; },
      (e) => `failed: ${e}`);
    console.log(`E2E-FOREIGN bridge=${typeof B} ${said}`);
    return;
  }
  const report = (what, data) => B.invoke("__test_report", { what, data });
  const failures = [];
  // Key order is not part of a JSON value.
  const canon = (v) =>
    Array.isArray(v) ? v.map(canon)
    : v && typeof v === "object" ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canon(v[k])]))
    : v;
  const same = (a, b) => JSON.stringify(canon(a)) === JSON.stringify(canon(b));
  const check = (name, actual, expected) => {
    if (!same(actual, expected)) failures.push({ name, actual, expected });
  };
  const rejection = (promise) => promise.then((v) => ({ resolved: v }), (e) => e);
  const until = async (test, ms = 5000) => {
    for (const end = Date.now() + ms; Date.now() < end; ) {
      if (test()) return true;
      await new Promise((r) => setTimeout(r, 10));
    }
    return test();
  };

  await B.listen("deep-link://new-url", (e) => {
    report("deep-link", e.payload);
    // The test ends the program by closing the till window.
    if (e.payload[0] === "com.brenvik.pos://quit")
      B.invoke("__test_close_window", { label: "foreign" }).then(() =>
        B.invoke("__test_close_window", { label: "main" }));
  });

  check("label", B.label, "main");
  check("origin", location.origin, "brenvik://localhost");
  check("secure context", window.isSecureContext, true);

  // A command in a task: its answer, and the event it sends to this window (the page itself may
  // call the echo too, so only this call's events count).
  const echoed = [];
  await B.listen("test://echo", (e) => e.payload && e.payload.n === 1 && echoed.push(e.payload));
  const args = { n: 1, text: "héllo </script>\u2028", list: [1, null] };
  check("echo answer", await B.invoke("__test_echo", args), { args, window: "main" });
  check("echo event", await until(() => echoed.length === 1), true);
  check("echo event payload", echoed[0], args);
  check("inline echo", await B.invoke("__test_echo_inline", { a: 2 }), { a: 2 });

  // Names match exactly or not at all.
  for (const name of ["nope", "__TEST_echo", "__test_echo ", "__test_echoo", ""])
    check(`unknown ${JSON.stringify(name)}`, await rejection(B.invoke(name, {})), `Command ${name} not found`);

  // Events from the page: to every window, to this window by label, to nobody.
  const heard = [];
  const unlisten = await B.listen("test://page", (e) => heard.push(e.payload));
  check("emit", await B.emit("test://page", { to: "all" }), null);
  check("emitTo", await B.emitTo("main", "test://page", { to: "main" }), null);
  check("emitTo nobody", await B.emitTo("nobody", "test://page", { to: "nobody" }), null);
  await until(() => heard.length >= 2);
  check("page events", heard, [{ to: "all" }, { to: "main" }]);
  unlisten();
  await B.emit("test://page", { to: "gone" });
  await B.invoke("__test_echo", {});  // a round trip after the emit: its event would have arrived
  check("unlistened", heard.length, 2);

  // A page may not send an event under a name native code sends: nobody hears it.
  const forged = [];
  const stopForged = await B.listen("oauth-callback", (e) => forged.push(e.payload));
  for (const name of ["oauth-callback", "sync:status", "deep-link://new-url", "media-cached"])
    check(`emit ${name}`, await rejection(B.emit(name, ["forged"])), `Event ${name} is sent by the application only`);
  check("emitTo oauth-callback", await rejection(B.emitTo("main", "oauth-callback", "code=forged")),
    "Event oauth-callback is sent by the application only");
  await B.invoke("__test_echo", {});  // a round trip: a forged event would have arrived by now
  check("forged events heard", forged, []);
  stopForged();

  // The origin is secure, so storage and crypto work.
  localStorage.setItem("brenvik.e2e", "kept");
  check("localStorage", localStorage.getItem("brenvik.e2e"), "kept");
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode("abc"));
  check("subtle digest", new Uint8Array(digest)[0], 0xba);
  check("indexedDB", await new Promise((done) => {
    const open = indexedDB.open("brenvik-e2e", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("s");
    open.onsuccess = () => done(true);
    open.onerror = () => done(String(open.error));
  }), true);

  // Served from the embedded index with its content type.
  const page = await fetch("/");
  check("index status", page.status, 200);
  check("index type", page.headers.get("Content-Type"), "text/html");

  // A custom scheme's handler sees the request's path and headers and sets status, headers and body.
  const ranged = await fetch("brenvik-test://localhost/videos/a.mp4?v=2", { headers: { Range: "bytes=0-99" } });
  check("scheme status", ranged.status, 206);
  check("scheme header", ranged.headers.get("X-Test-Path"), "/videos/a.mp4");
  check("scheme body", await ranged.json(), { path: "/videos/a.mp4", method: "GET", range: "bytes=0-99" });

  // The media scheme answers "Not Found" until the media cache registers its handler.
  const media = await new Promise((done) => {
    const img = new Image();
    img.onload = () => done("loaded");
    img.onerror = () => done("error");
    img.src = "brenvik-media://localhost/none.webp";
  });
  check("media without handler", media, "error");
  // Cached videos are played by fetching them and playing the blob, so the page policy lets the page
  // fetch from the media scheme: the handler's own 404, not a refusal.
  check("media fetch allowed", await fetch("brenvik-media://localhost/none.mp4").then((r) => r.status, (e) => String(e)), 404);

  // Windows and monitors, driven from a task through the main thread. Xvfb has one 1280x800 screen.
  const ops = await B.invoke("__test_window_ops", {});
  const screen = ops.monitors[0] && { ...ops.monitors[0], name: undefined };
  check("monitors", ops.monitors.length, 1);
  check("monitor geometry", screen, { width: 1280, height: 800, x: 0, y: 0 });
  check("till monitor", ops.current && ops.current.width, 1280);
  check("window lifecycle", [ops.before, ops.created, ops.closed], [false, true, true]);
  check("duplicate label", ops.duplicate, "a window with the label test-window already exists");

  // A window showing a page of another origin gets no answers from the core.
  await B.invoke("__test_open_window", { label: "foreign", url: "brenvik-test://localhost/foreign.html" });

  await report("ready", { failures, apiBase: B.config.apiBase });
})().catch((e) => window.__BRENVIK__.invoke("__test_report", { what: "error", data: String((e && e.stack) || e) }));
