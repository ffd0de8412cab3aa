import { createRoot } from "react-dom/client";
import { configureHostSqlite } from "./db/host";
import { App } from "./app/App";
import { configureApiClient } from "./identity/apiSetup";
import { installAutomationHooks } from "./app/automationHooks";
import { CUSTOMER_DISPLAY_ROUTE } from "./displays/customerDisplayTypes";
import { CustomerDisplayPage } from "./displays/CustomerDisplayPage";
import { installClippedTitles } from "./ui/clippedText";
import "./styles.css";

// The customer-display window draws the till's snapshots and nothing else: no database, no API
// client, no session, no router guards.
const isDisplay = window.location.pathname.replace(/\.html$/, "") === CUSTOMER_DISPLAY_ROUTE;

if (!isDisplay) {
  // Registered as soon as the code is loaded, before any page asks for the database.
  configureHostSqlite();
  configureApiClient();
  installAutomationHooks();
}

installClippedTitles();

const root = document.getElementById("root");
if (root) createRoot(root).render(isDisplay ? <CustomerDisplayPage /> : <App />);
