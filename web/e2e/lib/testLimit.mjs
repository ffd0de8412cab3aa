// Loaded before each road file (run_screens.sh: node --import): every test() and it() of a road gets
// a time limit of its own unless it sets one. The runner's own limit (--test-timeout) is a whole
// file's, which a slow but progressing road reaches: a file of four steps takes five minutes on a
// loaded machine. A test's limit is far beyond one step's work there, and the file's, set by the
// script, far beyond the whole; the waits inside a test follow the page (pageProgress.mjs) and fail
// long before either when the page stops getting anywhere.
import { createRequire, syncBuiltinESMExports } from "node:module";

export const TEST_LIMIT_MS = Number(process.env.BRENVIK_ROAD_TEST_LIMIT_MS) || 480000;

const nodeTest = createRequire(import.meta.url)("node:test");
for (const name of ["test", "it"]) {
  const declare = nodeTest[name];
  const limited = function (label, options, body) {
    if (typeof label === "function") return declare.call(this, { timeout: TEST_LIMIT_MS }, label);
    if (typeof options === "function" || options === undefined) return declare.call(this, label, { timeout: TEST_LIMIT_MS }, options);
    return declare.call(this, label, { timeout: TEST_LIMIT_MS, ...options }, body);
  };
  Object.assign(limited, declare);  // test.skip, test.todo, test.only
  nodeTest[name] = limited;
}
// The roads import node:test's named exports, which follow the module's object only after this.
syncBuiltinESMExports();
