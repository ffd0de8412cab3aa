import { Logo } from "../app/StartScreen";

/** The frame of a page whose screens are still to come. */
export function PageShell({ title }: { title: string }) {
  return (
    <main className="screen center" data-page={title}>
      <Logo />
      <h1>{title}</h1>
    </main>
  );
}
