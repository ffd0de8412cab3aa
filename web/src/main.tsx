import { createRoot } from "react-dom/client";
import { configureHostSqlite } from "./db/host";

configureHostSqlite();

const root = document.getElementById("root");
if (root) createRoot(root).render(<div>Brenvik</div>);
