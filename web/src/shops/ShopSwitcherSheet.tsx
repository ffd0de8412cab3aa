// The shop switcher: the person's shops, switching, a new shop, the current shop's edit, and sign-out.
import { useEffect, useState, type ReactNode } from "react";
import { InviteActions, useInvitesStore } from "../accounts/invitesStore";
import { InvitesView } from "../accounts/InvitesView";
import { useLegalGateStore } from "../accounts/legalGate";
import { useShopStore } from "../identity/shopStore";
import { signOutWithCheck } from "../app/sessionLifecycle";
import { MediaDescriptors } from "../media/descriptors";
import { UnifiedImage } from "../media/UnifiedImage";
import type { Row } from "../native/bridge";
import { useResourceMask } from "../staff/useStaffMask";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { useAuthStore } from "../state/auth";
import { APP_BRAND, firstPickerView, greeting, type AppBrand } from "./brand";
import { openNewShop, shopCreateFailure } from "./ShopFormDialog";
import { checkShopForm, emptyShopForm, SHOP_FORM_COPY, shopInitial, shopPlaceLine } from "./shopFormRules";
import { SHOPS_COPY } from "./shopsRepo";
import { ShopSwitcherActions, useShopSwitcherStore } from "./shopsStore";
import "./shops.css";

const STORE_SETTINGS_UPDATE = 4;

export function ShopLogo({ row, size = 40 }: { row: Row; size?: number }) {
  const key = typeof row.logo_key === "string" && row.logo_key !== "" ? row.logo_key : null;
  return (
    <span className="shops-logo" style={{ width: size, height: size }} aria-hidden="true">
      {key ? <UnifiedImage descriptor={MediaDescriptors.shopLogo({ logo_key: key, variant: "thumb" })} alt="" /> : shopInitial(row.name)}
    </span>
  );
}

/** Room under the list for the shops that may still be restored (filled by the deletion screens). */
export let deletedShopsSlot: () => ReactNode = () => null;
export function setDeletedShopsSlot(render: () => ReactNode): void {
  deletedShopsSlot = render;
}

function ShopRow({ row, current, canEdit }: { row: Row; current: boolean; canEdit: boolean }) {
  const switching = useShopSwitcherStore((s) => s.isSwitchingShop);
  const [menu, setMenu] = useState(false);
  const name = typeof row.name === "string" ? row.name : "";
  return (
    <li className={current ? "shops-row shops-row-current" : "shops-row"}>
      <button
        type="button"
        className="shops-row-main"
        disabled={current || switching}
        aria-current={current || undefined}
        onClick={() => void ShopSwitcherActions.selectShop(row)}
      >
        <ShopLogo row={row} />
        <span className="shops-row-text">
          <strong>{name}</strong>
          <small>{shopPlaceLine(row)}</small>
        </span>
        {current ? (switching ? <span className="ui-spinner" aria-label="Switching" /> : <span className="shops-check" aria-label="Current shop">✓</span>) : null}
      </button>
      {current && canEdit ? (
        <span className="shops-options">
          <Button variant="quiet" aria-label={SHOPS_COPY.options} aria-expanded={menu} onClick={() => setMenu(!menu)}>⋯</Button>
          {menu ? (
            <span className="shops-menu" role="menu">
              <button type="button" role="menuitem" onClick={() => (setMenu(false), ShopSwitcherActions.openForm("edit"))}>{SHOPS_COPY.edit}</button>
            </span>
          ) : null}
        </span>
      ) : null}
    </li>
  );
}

export function ShopSwitcherSheet() {
  const open = useShopSwitcherStore((s) => s.isShopSwitcherOpen);
  const ids = useShopSwitcherStore((s) => s.shopIds);
  const map = useShopSwitcherStore((s) => s.shopMap);
  const reloading = useShopSwitcherStore((s) => s.isReloadingShops);
  const currentId = useShopStore((s) => s.shopId);
  const mask = useResourceMask("store_settings");
  const [signingOut, setSigningOut] = useState(false);
  const view = useShopSwitcherStore((s) => s.view);
  // Terms waiting for agreement come first: no shop opens until they are agreed to.
  const termsWaiting = useLegalGateStore((s) => s.pending);
  const inviteCount = useInvitesStore((s) => s.invites.length);
  useEffect(() => {
    if (open && !termsWaiting) void InviteActions.load();
  }, [open, termsWaiting]);
  if (!open || termsWaiting) return null;
  if (view === "entry") return <ShopEntry />;
  if (view === "createShop") return <ShopQuickStart />;
  if (view === "invites") return <ShopInvites />;
  const canEdit = ((mask ?? 0) & STORE_SETTINGS_UPDATE) !== 0;
  const loadingFirst = ids.length === 0 && reloading;
  return (
    <Dialog
      title={loadingFirst ? SHOPS_COPY.loading : SHOPS_COPY.title}
      onDismiss={() => ShopSwitcherActions.close()}
      actions={
        <>
          <Button variant="secondary" busy={signingOut} onClick={() => { setSigningOut(true); void signOutWithCheck().finally(() => setSigningOut(false)); }}>
            {SHOPS_COPY.signOut}
          </Button>
          <Button variant="secondary" onClick={() => ShopSwitcherActions.close()}>{SHOPS_COPY.close}</Button>
        </>
      }
    >
      <div className="shops-toolbar">
        <Button variant="secondary" onClick={() => useShopSwitcherStore.setState({ view: "invites" })}>
          {inviteCount > 0 ? `${SHOPS_COPY.invites} (${inviteCount})` : SHOPS_COPY.invites}
        </Button>
        <Button onClick={() => ShopSwitcherActions.openForm("create")}>{SHOPS_COPY.create}</Button>
        <Button variant="secondary" title={SHOPS_COPY.reloadTitle} busy={reloading} onClick={() => void ShopSwitcherActions.reload(true)}>
          {SHOPS_COPY.reload}
        </Button>
      </div>
      {loadingFirst ? (
        <ul className="shops-list" aria-busy="true">
          {[0, 1, 2].map((i) => <li key={i} className="shops-row shops-placeholder" />)}
        </ul>
      ) : ids.length === 0 ? (
        <div className="shops-empty">
          <strong>{SHOPS_COPY.none}</strong>
          <p>{SHOPS_COPY.noneHint}</p>
        </div>
      ) : (
        <ul className="shops-list" aria-label={SHOPS_COPY.title}>
          {ids.map((id) => map[id] ? <ShopRow key={id} row={map[id]} current={id === currentId} canEdit={canEdit} /> : null)}
        </ul>
      )}
      {deletedShopsSlot()}
    </Dialog>
  );
}

/** A person without a shop: make one, or join one they were invited to. */
function ShopEntry() {
  const t = APP_BRAND.shop;
  return (
    <Dialog title={t.welcome} actions={<Button variant="secondary" onClick={() => void signOutWithCheck()}>{SHOPS_COPY.signOut}</Button>}>
      <p className="shops-muted">{t.entryHint}</p>
      <div className="shops-entry">
        <button type="button" className="shops-entry-choice" onClick={() => ShopSwitcherActions.openForm("create")}>
          <strong>{t.create}</strong>
          <small>{t.createHint}</small>
        </button>
        <button
          type="button"
          className="shops-entry-choice"
          onClick={() => useShopSwitcherStore.setState({ view: "invites" })}
        >
          <strong>{t.join}</strong>
        </button>
      </div>
    </Dialog>
  );
}

export interface QuickStartViewProps {
  brand: AppBrand;
  /** The signed-in person's name, when known. */
  personName: string | null;
  name: string;
  error: string | null;
  saving: boolean;
  onName(name: string): void;
  onCreate(): void;
  onInvites(): void;
  onSignOut(): void;
}

/** The quick start's one question, the name; everything else waits for later. */
export function QuickStartView(p: QuickStartViewProps) {
  const t = p.brand.shop;
  const hello = p.personName ? greeting(p.brand, p.personName) : null;
  return (
    <Dialog
      title={hello ?? t.welcome}
      actions={
        <>
          <Button variant="secondary" disabled={p.saving} onClick={p.onSignOut}>{SHOPS_COPY.signOut}</Button>
          <Button busy={p.saving} onClick={p.onCreate}>{p.saving ? SHOP_FORM_COPY.saving : t.createButton}</Button>
        </>
      }
    >
      <form className="shops-form" onSubmit={(e) => { e.preventDefault(); p.onCreate(); }} noValidate>
        <p className="shops-quick-ask">{t.askName}</p>
        <label className="shops-field">
          <span>{t.nameLabel}</span>
          <input value={p.name} placeholder={t.namePlaceholder} onChange={(e) => p.onName(e.target.value)} aria-invalid={p.error ? true : undefined} autoFocus />
          {p.error ? <span className="shops-error">{p.error}</span> : null}
        </label>
        <p className="shops-muted">{t.laterNote}</p>
        <div>
          <Button variant="quiet" disabled={p.saving} onClick={p.onInvites}>{t.inviteLink}</Button>
        </div>
      </form>
    </Dialog>
  );
}

/** A person without a shop in an edition with quick start: the name alone opens their first shop. */
function ShopQuickStart() {
  const user = useAuthStore((s) => s.session?.user ?? null);
  const [shopId] = useState(() => crypto.randomUUID());
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const personName = (user?.user_metadata.full_name || user?.user_metadata.name || "").trim() || null;
  const create = async () => {
    if (saving) return;
    const values = { ...emptyShopForm(), name };
    const found = checkShopForm(values);
    setError(found.name ?? null);
    if (found.name) return;
    setSaving(true);
    try {
      await openNewShop({ values, user, shopId, logoKey: null });
    } catch (e) {
      showToast(shopCreateFailure(e), "error");
    } finally {
      setSaving(false);
    }
  };
  return (
    <QuickStartView
      brand={APP_BRAND}
      personName={personName}
      name={name}
      error={error}
      saving={saving}
      onName={(v) => (setName(v), setError(null))}
      onCreate={() => void create()}
      onInvites={() => useShopSwitcherStore.setState({ view: "invites" })}
      onSignOut={() => void signOutWithCheck()}
    />
  );
}

/** The invitations waiting for this person; back leads to where the sheet came from. */
function ShopInvites() {
  const back = () => useShopSwitcherStore.setState({ view: useShopStore.getState().shopId ? "list" : firstPickerView() });
  return (
    <Dialog title={SHOPS_COPY.invites} onDismiss={back} actions={<Button variant="secondary" onClick={back}>{SHOPS_COPY.close}</Button>}>
      <InvitesView onOpenShop={(id) => ShopSwitcherActions.openListed(id)} />
    </Dialog>
  );
}
