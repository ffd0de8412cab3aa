// Signing a person in without the sign-in screens: a token from the double's control call, stored
// in the till window's local storage as the token record the web application keeps there
// ("brenvik.auth.tokens": accessToken, idToken, refreshToken, expiresAt in ms), then the page
// reloaded so that its start reads it as it would after a sign-in.

import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { waitForPage } from "./pageProgress.mjs";

export const TOKEN_KEY = "brenvik.auth.tokens";
const NEVER_MS = Date.UTC(2100, 0, 1);

const base64url = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");

/**
 * The token record for an answer of the double's sign-in. Its answer has no identity token while
 * the double's sign-in is a control call, so one is made from the answer's user: the web application
 * only reads the identity token's payload (sub, email, name), it never checks its signature.
 */
export function tokenRecord(answer) {
  const user = answer.user ?? {};
  return {
    accessToken: answer.access_token,
    idToken:
      answer.id_token ??
      `${base64url({ alg: "none", typ: "JWT" })}.${base64url({ sub: user.id, email: user.email, name: user.full_name })}.`,
    refreshToken: answer.refresh_token ?? "",
    // The control call gives milliseconds since the epoch, 0 for a token that never expires.
    expiresAt: answer.expires_at ? answer.expires_at : NEVER_MS,
  };
}

/**
 * Signs `who` in ({email} or {user_id}; default the demo shop's owner) on the program's till
 * window and reloads it. Returns the double's answer (user, shops, token).
 *
 * Each program is a computer the shop has not seen, so an owner is asked to add it as a trusted
 * device: by default this waits for the device gate's check and presses "Skip for now" as the owner
 * would. `{gate: "later"}` returns at once after the reload, for a road that watches what the start
 * shows (the first download, the clock check) and passes the gate itself afterwards
 * (`DeviceGatePage.skipOwnerPrompt`). Staff meet the gate as it stands.
 * @param {import("./program.mjs").ProgramInstance} program
 * @param {import("./double.mjs").BackendDouble} double
 * @param {{email?: string, user_id?: string}} who
 * @param {{gate?: "skip" | "later"}} options
 */
export async function signInThroughDouble(program, double, who = {}, { gate = "skip" } = {}) {
  const answer = await double.signIn(who);
  await program.useWindow("main");
  // A reload in the middle of the start leaves the old page's database work running beside the new
  // page's start; wait for the start to end, as a person would before signing in.
  await new PageFrame(program.driver).waitForAnyPage(60000);
  // The page is reloaded from inside, and the wait is for the new document: the driver's own refresh
  // waits for the load it started, and the page reloading itself again meanwhile (onto the person's
  // database) can leave that wait unanswered until the driver's page-load limit.
  const before = await program.driver.executeScript(
    "localStorage.setItem(arguments[0], arguments[1]); setTimeout(() => location.reload(), 0); return performance.timeOrigin;",
    TOKEN_KEY,
    JSON.stringify(tokenRecord(answer)),
  );
  await waitForPage(program.driver, (s) => s.loadedAt > Number(before), "the page did not load again with the session");
  if (gate === "skip") await new DeviceGatePage(program.driver).skipOwnerPrompt();
  return answer;
}

/** The token record the till window holds now, or null. */
export async function storedTokens(program) {
  await program.useWindow("main");
  const text = await program.driver.executeScript("return localStorage.getItem(arguments[0]);", TOKEN_KEY);
  return text ? JSON.parse(String(text)) : null;
}
