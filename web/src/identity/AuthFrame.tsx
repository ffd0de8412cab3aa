import type { ReactNode } from "react";
import { Link } from "react-router";
import { Logo } from "../app/StartScreen";
import { ToastHost } from "../ui/toast";
import "./signIn.css";

/** The frame of the sign-in, sign-up and till set-up pages: the brand linking home, then the page. */
export function AuthFrame({ children }: { children: ReactNode }) {
  return (
    <div className="auth-frame">
      <header className="auth-frame-header">
        <Link to="/" className="auth-frame-brand" aria-label="Brenvik POS home">
          <Logo />
          <span>Brenvik POS</span>
        </Link>
      </header>
      <main className="auth-frame-body">{children}</main>
      <ToastHost />
    </div>
  );
}
