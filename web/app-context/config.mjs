// The application context the native core is built with: identity, the window, plugin settings,
// the content security policy and the grants of each window. Fixed at build time.
import { readFileSync } from "node:fs";

const here = new URL(".", import.meta.url);
const updaterPublicKey = Buffer.from(readFileSync(new URL("updater.pub", here))).toString("base64");

export const identity = {
  productName: "Brenvik POS",
  version: "0.1.41",
  identifier: "com.brenvik.pos",
  packageName: "Brenvik POS",
  description: "A POS and local marketplace built for every shop in your city",
};

export const build = {
  devUrl: "http://localhost:3000",
  frontendDist: "../out",
};

export const mainWindow = {
  label: "main",
  url: "index.html",
  title: "Brenvik",
  width: 800,
  height: 600,
  backgroundColor: [33, 37, 33, 255],
  dragDropEnabled: false,
  backgroundThrottling: "disabled",
};

// Hosts outside the application. The update host and the CDNs are this deployment's own.
const hosts = {
  ipc: "http://ipc.localhost",
  mediaHttp: "http://brenvik-media.localhost",
  fontCss: "https://fonts.brenvik.app",
  fontFiles: "https://fontfiles.brenvik.app",
  imageCdn: "https://images.brenvik-cdn.app",
  imageCdnSub: "https://*.brenvik-cdn.app",
  secondCdn: "https://d1.brenvik-dist.app",
  mediaCdn: "https://media.brenvik.app",
  platformSub: "https://*.brenvik-platform.app",
  platform: "https://brenvik-platform.app",
  backend: "https://api.brenvik.app",
  makerSub: "https://*.brenvik.app",
  makerWss: "wss://*.brenvik.app",
  storeArtwork: "https://artwork.brenvik-store.app",
  avatarA: "https://avatars-a.brenvik-id.app",
  avatarB: "https://avatars-b.brenvik-id.app",
  speedTest: "https://speed.brenvik.app",
  update: "https://updates.brenvik.app",
};

// The backend a start is given (BRENVIK_API_BASE) is not known here: the program adds its origins to
// connect-src when it serves a page.
export function cspDirectives() {
  return [
    ["default-src", ["'self'", "ipc:", hosts.ipc]],
    ["script-src", ["'self'", "'unsafe-inline'"]],
    ["style-src", ["'self'", "'unsafe-inline'", hosts.fontCss]],
    ["font-src", ["'self'", "data:", hosts.fontFiles]],
    ["img-src", ["'self'", "data:", "brenvik-media:", hosts.mediaHttp, hosts.imageCdn, hosts.imageCdnSub, hosts.secondCdn, hosts.mediaCdn]],
    // A cached video plays from a blob: address of its fetched file (the web view cannot play one
    // from the media scheme itself).
    ["media-src", ["'self'", "brenvik-media:", hosts.mediaHttp, "blob:"]],
    [
      "connect-src",
      [
        // The media scheme: a cached video is fetched and played as a blob.
        "'self'", "ipc:", hosts.ipc, "brenvik-media:", hosts.mediaHttp, hosts.platformSub, hosts.platform, hosts.backend, hosts.makerSub, hosts.makerWss,
        hosts.imageCdn, hosts.imageCdnSub, hosts.secondCdn, hosts.storeArtwork, hosts.avatarA, hosts.avatarB,
        hosts.speedTest, hosts.fontCss, hosts.fontFiles,
      ],
    ],
  ];
}

export const plugins = {
  "deep-link": { desktop: { schemes: ["com.brenvik.pos"] } },
  shell: { open: "^https://" },
  sql: { preload: ["sqlite:brenvik.db"] },
  updater: {
    active: true,
    dialog: false,
    endpoints: [`${hosts.update}/update/{{target}}/{{arch}}/{{current_version}}`],
    pubkey: updaterPublicKey,
  },
};

export const pages = [
  "/index.html", "/404.html", "/signin.html", "/signup.html", "/signin/oauth.html", "/onboarding.html",
  "/till-setup.html", "/dashboard.html", "/edit-product.html", "/customer-display.html",
  "/account/recovery.html", "/account/reset.html", "/dashboard/wallet/payout-methods.html",
];

// The application's own commands, all of them the till's (and a receipt window's).
export const appCommands = [
  "db_use_user", "execute_local", "execute_local_transaction", "query_local", "hydrate_catalog", "get_device_info",
  "start_oauth_server", "reverse_geocode", "test_download_speed", "sync_fetch_page", "sync_configure",
  "sync_set_auth", "sync_activate", "sync_deactivate", "sync_status", "sync_ingest", "sync_catch_up",
  "sync_resync", "sync_kick", "sync_list_conflicts", "sync_resolve_conflict", "html_to_pdf", "list_printers",
  "printer_print", "printer_find_network", "printer_check_network", "printer_find_ble", "printer_load_image",
  "resolve_media", "resolve_media_many", "preload_media", "get_cache_usage", "get_cache_health",
  "clear_image_cache", "clear_video_cache", "clear_cache", "cleanup_cache", "verify_cache_integrity",
  "get_cache_limits", "update_cache_limits", "customer_display_screens", "customer_display_sync",
  "write_pole_display", "test_pole_display", "list_serial_ports",
];
// The customer-display window gets what its page calls and nothing more: it draws the snapshots the
// till sends it, with pictures through the media cache.
export const customerDisplayCommands = ["resolve_media"];
// The till's own window alone prepares pictures for upload (this web view's canvas cannot write WebP).
export const mainOnlyCommands = ["encode_webp"];

const ALL_WINDOWS = ["customer-display", "main", "receipt-*"];

// Folder scopes, by the shell's folder variables.
const direct = (folder) => `${folder}/*`;
const SCOPE = {
  A: { allow: [{ url: "data:text/html*" }, { url: "blob:*" }] },
  B: { allow: ["$DOWNLOAD", "$TEMP", "$DOCUMENT"].map((f) => ({ path: direct(f) })) },
  C: { allow: ["$DOWNLOAD", "$TEMP", "$DOCUMENT"].map((f) => ({ path: direct(f) })) },
  D: { allow: ["$DOWNLOAD", "$TEMP"].map((f) => ({ path: direct(f) })) },
  E: { allow: [{ path: direct("$TEMP") }] },
};

export const globalScopes = {
  fs: {
    allow: [
      ...["$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"].flatMap((f) => [{ path: f }, { path: direct(f) }]),
      { path: direct("$TEMP") },
    ],
  },
  opener: { allow: ["mailto:*", "tel:*", "http://*", "https://*"].map((url) => ({ url })) },
};

// plugin -> command -> scope letters (empty: the command needs none)
const PLUGIN_COMMANDS = {
  app: { bundle_type: "", identifier: "", name: "", register_listener: "", remove_listener: "", supports_multiple_windows: "", version: "", app_version: "" },
  "deep-link": { get_current: "" },
  event: { emit: "", emit_to: "", listen: "", unlisten: "" },
  fs: {
    copy_file: "E", create: "E", exists: "", fstat: "", ftruncate: "E", lstat: "", mkdir: "E", open: "B", read: "",
    read_dir: "", read_file: "", read_text_file: "", read_text_file_lines: "", read_text_file_lines_next: "",
    remove: "E", rename: "E", "scope-app-index": "", "scope-app-recursive": "", seek: "", size: "", stat: "",
    truncate: "E", unwatch: "", watch: "", write: "BE", write_file: "BE", write_text_file: "CE",
  },
  image: { from_bytes: "", from_path: "", new: "", rgba: "", size: "" },
  menu: Object.fromEntries(
    ["append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend", "remove",
      "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"].map((c) => [c, ""]),
  ),
  opener: { open_path: "D", open_url: "A", reveal_item_in_dir: "" },
  path: Object.fromEntries(["basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"].map((c) => [c, ""])),
  resources: { close: "" },
  sql: { close: "", execute: "", load: "", select: "" },
  store: Object.fromEntries(
    ["clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save", "set", "values"].map((c) => [c, ""]),
  ),
  tray: Object.fromEntries(
    ["get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"].map((c) => [c, ""]),
  ),
  updater: { check: "", download: "", download_and_install: "", install: "" },
  webview: Object.fromEntries(["create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"].map((c) => [c, ""])),
  window: Object.fromEntries(
    ["activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
      "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
      "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
      "scene_identifier", "theme", "title"].map((c) => [c, ""]),
  ),
};

export function permissionGrants() {
  const grants = [];
  for (const [plugin, commands] of Object.entries(PLUGIN_COMMANDS)) {
    for (const [command, letters] of Object.entries(commands)) {
      const key = `plugin:${plugin}|${command}`;
      const scopes = [...letters].map((l) => SCOPE[l]);
      grants.push({ key, windows: ALL_WINDOWS, context: "local", ...(scopes.length ? { scopes } : {}) });
      if (plugin === "updater") grants.push({ key, windows: ["main"], context: "local" });
    }
  }
  return grants;
}

export function commandGrants() {
  return [
    { windows: ["main", "receipt-*"], commands: appCommands },
    { windows: ["customer-display"], commands: customerDisplayCommands },
    { windows: ["main"], commands: mainOnlyCommands },
  ];
}
