// The chooser a scan of a code that several products hold opens: each product with its price and
// stock, and the person picks the one in their hand. Nothing joins a cart until they do.
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { sharedCodeText } from "../products/codeHolders";
import { choiceName, type CodeChoice } from "./cartProductsRepo";
import { Helpers } from "./money";
import "./sharedCode.css";

export const SHARED_CODE_TITLE = "Which product is it?";

function detail(c: CodeChoice): string {
  if (c.row.hasVariants) return "Has variants";
  const price = Helpers.currencyFormat(c.row.price);
  return c.stocked ? `${price} · ${c.row.qty} in stock` : `${price} · Not stocked here`;
}

export function SharedCodeDialog({ code, choices, onPick, onClose }: { code: string; choices: readonly CodeChoice[]; onPick(c: CodeChoice): void; onClose(): void }) {
  return (
    <Dialog title={SHARED_CODE_TITLE} onDismiss={onClose} actions={<Button variant="secondary" onClick={onClose}>Cancel</Button>}>
      <p>{sharedCodeText(code, choices.length)}</p>
      <div className="shared-code-choices" role="list">
        {choices.map((c) => (
          <button key={c.row.id} type="button" role="listitem" className="shared-code-choice" onClick={() => onPick(c)}>
            <strong>{choiceName(c.row)}</strong>
            <small>{detail(c)}</small>
          </button>
        ))}
      </div>
    </Dialog>
  );
}
