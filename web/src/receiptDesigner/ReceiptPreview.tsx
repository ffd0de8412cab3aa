// The designer's live preview: the fixed sample sale laid out on paper of the chosen width with the
// shop's own heading and the form's flags and texts. Redrawn on every change; reads nothing itself
// except the shop logo's small picture through the media client.
import { MediaDescriptors } from "../media/descriptors";
import { useMediaSrc } from "../media/useMediaSrc";
import { formatReceiptMoney } from "../selling/money";
import { SAMPLE_SALE, previewWidth, sampleTotals, shopInitials, type ReceiptForm } from "./receiptForm";

export interface PreviewShop {
  name: string;
  address: string;
  phone: string;
  email: string;
  logoKey: string | null;
}

function Row({ left, right, strong }: { left: string; right: string; strong?: boolean }) {
  return (
    <div className={strong ? "rp-row rp-strong" : "rp-row"}>
      <span>{left}</span>
      <span>{right}</span>
    </div>
  );
}

function Logo({ shop }: { shop: PreviewShop }) {
  const { src } = useMediaSrc(MediaDescriptors.shopLogo({ logo_key: shop.logoKey, variant: "thumb" }));
  if (src) return <img className="rp-logo" src={src} alt="" />;
  return <div className="rp-initials">{shopInitials(shop.name)}</div>;
}

export function ReceiptPreview({ form, shop, currency }: { form: ReceiptForm; shop: PreviewShop; currency: string }) {
  const c = form.config;
  const money = (n: number) => formatReceiptMoney(currency, n);
  const t = sampleTotals();
  const meta: [string, string, boolean][] = [
    ["Receipt #", SAMPLE_SALE.receiptNo, c.show_transaction_id],
    ["Date", SAMPLE_SALE.date, c.show_datetime],
    ["Cashier", SAMPLE_SALE.cashier, c.show_cashier_name],
    ["Payment", SAMPLE_SALE.payments.map((p) => p.name).join(", "), c.show_payment_method],
    ["Customer", SAMPLE_SALE.customer, c.show_customer_name],
    ["Email", SAMPLE_SALE.customerEmail, c.show_customer_email],
  ];
  const shown = meta.filter(([, , on]) => on);
  return (
    <div className="rp-paper" data-testid="receipt-preview" style={{ width: previewWidth(c.paper_width) }}>
      {c.show_logo ? <Logo shop={shop} /> : null}
      <div className="rp-shop">{shop.name}</div>
      {[shop.address, shop.phone, shop.email].filter(Boolean).map((line) => (
        <div key={line} className="rp-center rp-small">
          {line}
        </div>
      ))}
      <hr />
      {shown.length > 0 ? (
        <>
          {shown.map(([label, value]) => (
            <Row key={label} left={label} right={value} />
          ))}
          <hr />
        </>
      ) : null}
      <div className="rp-row rp-head">
        <span>ITEM</span>
        {c.show_unit_price ? <span>UNIT</span> : null}
        <span>TOTAL</span>
      </div>
      {SAMPLE_SALE.lines.map((l) => (
        <div key={l.name} className="rp-line">
          <div>
            {l.name} [{l.pricing}]
          </div>
          <div className="rp-row">
            <span>{c.show_unit_price ? `${money(l.unit)} × ${l.qty}` : `× ${l.qty}`}</span>
            <span>{money(l.unit * l.qty)}</span>
          </div>
          {c.show_tax_per_line && l.tax > 0 ? <div className="rp-small">Tax {money(l.tax)}</div> : null}
        </div>
      ))}
      <hr />
      <Row left="Subtotal" right={money(t.subtotal)} />
      {c.show_discount_line ? <Row left="Discount" right={money(-SAMPLE_SALE.discount)} /> : null}
      <Row left="Tax" right={money(t.tax)} />
      {SAMPLE_SALE.payments.map((p) => (
        <Row key={p.name} left={p.name} right={money(p.amount)} />
      ))}
      <Row left="TOTAL" right={money(t.total)} strong />
      <div className="rp-center rp-strong">{t.balance > 0 ? `Balance: ${money(t.balance)}` : "PAID"}</div>
      <hr />
      {form.receipt_footer.trim() ? <div className="rp-center">{form.receipt_footer}</div> : null}
      <div className="rp-center rp-small">{form.sellers_note.trim() || SAMPLE_SALE.sellersNote}</div>
      {c.show_returns_and_warranty ? <div className="rp-small rp-returns">{form.returns_and_warranty.trim() || SAMPLE_SALE.returns}</div> : null}
      {c.show_qr_code ? (
        <div className="rp-qr" aria-label="QR code">
          QR
        </div>
      ) : null}
      <div className="rp-center rp-small">Powered by Brenvik</div>
    </div>
  );
}
