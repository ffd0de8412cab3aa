import { createRoot } from "react-dom/client";
import { configureHostSqlite } from "./db/host";
import { App } from "./app/App";
import { configureApiClient } from "./identity/apiSetup";
import { installAutomationHooks } from "./app/automationHooks";
import "./styles.css";

// Registered as soon as the code is loaded, before any page asks for the database.
configureHostSqlite();
configureApiClient();
installAutomationHooks();

const root = document.getElementById("root");
if (root) createRoot(root).render(<App />);
