// The backend double's media CDN as the screen tests read it.
import { request } from "node:https";

/** The double's media download counts per path, read over https with its authority `ca`. */
export function mediaHits(base, ca) {
  return new Promise((resolve, reject) => {
    const req = request(`${base}/__hits`, { ca }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve(JSON.parse(text)));
    });
    req.on("error", reject);
    req.end();
  });
}
