import { useEffect } from "react";
import { CustomerDisplayHost } from "./customerDisplayHost";

/** Runs the second screen's host while the signed-in dashboard is mounted. */
export function useCustomerDisplayHost(): void {
  useEffect(() => CustomerDisplayHost.start(), []);
}
