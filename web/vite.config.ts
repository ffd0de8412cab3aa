import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "../out",
    emptyOutDir: true,
    assetsDir: "assets",
    // The shell serves scripts from its own origin only: no inline module preload polyfill.
    modulePreload: { polyfill: false },
  },
  server: { port: 3000, strictPort: true },
});
