// "Shops and account": the handovers this person is part of, and the way to delete their account.
import { ShopHandoverScreen } from "../shopHandover/ShopHandoverScreen";
import { Button } from "../ui/Button";
import "./ownership.css";

export function OwnershipScreen({ onOpen }: { onOpen(section: string): void }) {
  return (
    <>
      <ShopHandoverScreen />
      <section className="screen ownership-account">
        <Button variant="danger" onClick={() => onOpen("deleteAccount")}>
          Delete account
        </Button>
      </section>
    </>
  );
}
