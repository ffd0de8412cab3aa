// Exercises the bridge: reads the window's label and configuration, calls a few commands (whatever
// answers, or the rejection, is shown), and lists every event that arrives.
(() => {
  const bridge = window.__BRENVIK__;
  const $ = (id) => document.getElementById(id);
  const text = (v) => (typeof v === "string" ? v : JSON.stringify(v));

  function fact(name, value) {
    const dt = document.createElement("dt");
    dt.textContent = name;
    const dd = document.createElement("dd");
    dd.textContent = text(value);
    $("facts").append(dt, dd);
  }

  function line(list, ok, label, value) {
    const li = document.createElement("li");
    li.className = ok ? "ok" : "err";
    li.textContent = `${label} → ${text(value)}`;
    list.append(li);
  }

  if (!bridge) {
    fact("bridge", "missing: this page is not running inside the program");
    return;
  }
  fact("window", bridge.label);
  fact("backend", bridge.config.apiBase);
  fact("version", bridge.config.version);
  fact("secure context", window.isSecureContext);

  const calls = [
    ["get_device_info", {}],
    ["__test_echo", { hello: "till" }],
  ];
  for (const [cmd, args] of calls) {
    bridge.invoke(cmd, args).then(
      (value) => line($("calls"), true, cmd, value),
      (error) => line($("calls"), false, cmd, error),
    );
  }

  const events = $("events");
  const show = (e) => {
    if (events.querySelector(".muted")) events.textContent = "";
    line(events, true, e.event, e.payload);
  };
  for (const name of ["deep-link://new-url", "test://echo"]) bridge.listen(name, show);
})();
