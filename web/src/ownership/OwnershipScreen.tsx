// "Shops and account": the handovers this person is part of, and the way to delete their account.
import { ShopHandoverScreen } from "../shopHandover/ShopHandoverScreen";
import { Button } from "../ui/Button";
import "./ownership.css";

export function OwnershipScreen({ onOpen }: { onOpen(section: string): void }) {
  return (
    <main className="screen ownership-screen" data-page="Shops and account">
      <h1>Shops and account</h1>
      <ShopHandoverScreen embedded />
      <section className="ownership-account">
        <Button variant="danger" onClick={() => onOpen("deleteAccount")}>
          Delete account
        </Button>
      </section>
    </main>
  );
}
