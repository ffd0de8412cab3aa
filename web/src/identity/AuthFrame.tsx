import type { ReactNode } from "react";
import { Link } from "react-router";
import { Logo } from "../app/StartScreen";
import { APP_BRAND, brandMark, type AppBrand } from "../shops/brand";
import { ToastHost } from "../ui/toast";
import { AuthAccountMenu } from "./AuthAccountMenu";
import "./signIn.css";

/** The frame's header: the edition's brand mark linking home, and the account button once someone is known. */
export function AuthFrameHeader({ brand = APP_BRAND, account = <AuthAccountMenu /> }: { brand?: AppBrand; account?: ReactNode }) {
  const mark = brandMark(brand);
  return (
    <header className="auth-frame-header">
      <Link to="/" className="auth-frame-brand" aria-label={`${mark} home`}>
        <Logo />
        <span>{mark}</span>
      </Link>
      <div className="ui-toast-place auth-frame-toasts" data-toast-place />
      {account}
    </header>
  );
}

/** The frame of the sign-in, sign-up and till set-up pages: the brand linking home, then the page. */
export function AuthFrame({ children }: { children: ReactNode }) {
  return (
    <div className="auth-frame">
      <AuthFrameHeader />
      <main className="auth-frame-body">{children}</main>
      <ToastHost />
    </div>
  );
}
