import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { useNavigate } from "react-router";
import { endShiftFromMenu } from "../dayEnd/endShift";
import { isShopOwner } from "../identity/deviceGateStore";
import { signOutWithCheck } from "./sessionLifecycle";
import { useShopStore } from "../identity/shopStore";
import { LeaveGuard } from "./leaveGuard";
import { useStartupStore } from "./startupStore";
import { TillDevice } from "../identity/tillDevice";
import { log } from "../log";
import { useAuthStore } from "../state/auth";
import { accountMenuItems, lockFromMenu, turnOnFromMenu, type AccountMenuItem } from "../staff/accountMenu";
import { PinActions } from "../staff/pinsStore";
import { SELLING_COPY, SellingRules } from "../staff/sellingRules";
import { SellingActions, useSellingStore } from "../staff/sellingStore";
import { useStaffMask } from "../staff/useStaffMask";
import { YourTillsActions } from "../staff/yourTillsStore";
import { ShopSwitcherActions } from "../shops/shopsStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { SupportActions } from "../shopSetup/supportStore";
import "./accountMenu.css";

const UPDATE_STAFF = 4;


type Confirm = "turnOn" | "turnOff" | null;

/**
 * The name on the account button: the seller in a turn, else the signed-in person, by the name of their
 * own account row when it is known (the sign-in's name is as old as the sign-in; a saved profile is newer).
 */
export function accountName(
  seller: { name: string } | null,
  user: { email: string; user_metadata: { full_name?: string; name?: string } } | null,
  rowName: string | null = null,
): string {
  const name = seller?.name || (user ? rowName?.trim() : "") || user?.user_metadata.full_name || user?.user_metadata.name || user?.email;
  return name && name.trim() ? name.trim() : "Your account";
}

/** The dashboard header's account button and its menu of what the person at the screen may do. */
export function AccountMenu() {
  const shopId = useShopStore((s) => s.shopId);
  const user = useAuthStore((s) => s.session?.user ?? null);
  const isOn = useSellingStore((s) => s.isOn);
  const seller = useSellingStore((s) => s.seller);
  const mask = useStaffMask();
  const [open, setOpen] = useState(false);
  const navigate = useNavigate();
  const [confirm, setConfirm] = useState<Confirm>(null);
  const [signingOut, setSigningOut] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLUListElement>(null);
  const menuId = useId();

  const accountRow = useStartupStore((s) => s.data?.user ?? null);
  const name = accountName(seller, user, accountRow && accountRow.id === user?.id ? accountRow.full_name : null);
  const mayManageStaff = ((mask ?? 0) & UPDATE_STAFF) !== 0;
  const items = accountMenuItems({ isOn, isTill: TillDevice.isTill(), isOwner: shopId ? isShopOwner() : false, mayManageStaff, seller });

  const focusItem = (i: number) => {
    const all = menuRef.current?.querySelectorAll<HTMLButtonElement>("[role=menuitem]");
    if (!all || all.length === 0) return;
    all[(i + all.length) % all.length]?.focus();
  };
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) buttonRef.current?.focus();
  };

  useEffect(() => {
    if (!open) return;
    focusItem(0);
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (!menuRef.current?.contains(t) && !buttonRef.current?.contains(t)) setOpen(false);
    };
    window.addEventListener("mousedown", onDown);
    return () => window.removeEventListener("mousedown", onDown);
  }, [open]);

  const run = (item: AccountMenuItem) => {
    close(true);
    switch (item) {
      case "Lock screen":
        void lockFromMenu();
        break;
      case "End shift":
        void endShiftFromMenu();
        break;
      case "My PIN":
        PinActions.openMine();
        break;
      case "Profile":
        void navigate("/dashboard?tab=account");
        break;
      case "Your tills":
        YourTillsActions.open();
        break;
      case "Use as shared device":
        setConfirm("turnOn");
        break;
      case "Turn off shared device":
        setConfirm("turnOff");
        break;
      case "Help and support":
        SupportActions.open();
        break;
      // Both leave the screen in hand: one with unsaved changes asks first, as a section change does.
      case "Switch shop":
        LeaveGuard.attempt(() => ShopSwitcherActions.open());
        break;
      case "Sign out":
        LeaveGuard.attempt(() => {
          setSigningOut(true);
          signOutWithCheck()
            .catch((e) => log.error("Sign-out failed", e))
            .finally(() => setSigningOut(false));
        });
        break;
      default:
        break;
    }
  };

  const onMenuKey = (e: KeyboardEvent<HTMLUListElement>) => {
    const all = [...(menuRef.current?.querySelectorAll<HTMLButtonElement>("[role=menuitem]") ?? [])];
    const at = all.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close(true);
    } else if (e.key === "ArrowDown") {
      e.preventDefault();
      focusItem(at + 1);
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      focusItem(at < 0 ? -1 : at - 1);
    } else if (e.key === "Home") {
      e.preventDefault();
      focusItem(0);
    } else if (e.key === "End") {
      e.preventDefault();
      focusItem(-1);
    } else if (e.key === "Tab") {
      close(false);
    }
  };

  const endConfirm = () => {
    setConfirm(null);
    buttonRef.current?.focus();
  };

  return (
    <div className="account-menu">
      <button
        ref={buttonRef}
        type="button"
        className="ui-button ui-button-secondary account-menu-button"
        disabled={signingOut}
        aria-busy={signingOut || undefined}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" && !open) {
            e.preventDefault();
            setOpen(true);
          }
        }}
      >
        <span className="account-menu-initials" aria-hidden="true">
          {signingOut ? <span className="ui-spinner" /> : SellingRules.initials(name)}
        </span>
        {name}
      </button>
      {open ? (
        <ul ref={menuRef} id={menuId} className="account-menu-list" role="menu" aria-label="Account" onKeyDown={onMenuKey}>
          {items.map((item) => (
            <li key={item} role="none">
              <button type="button" role="menuitem" tabIndex={-1} className="account-menu-item" onClick={() => run(item)}>
                {item}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {confirm === "turnOn" ? (
        <Confirm title={SELLING_COPY.confirmTitle} body={SELLING_COPY.confirmBody} yes={SELLING_COPY.confirmYes} onNo={endConfirm} onYes={() => void turnOnFromMenu()} />
      ) : null}
      {confirm === "turnOff" ? (
        <Confirm
          title={SELLING_COPY.stopConfirmTitle}
          body={SELLING_COPY.stopConfirmBody}
          yes="Turn off"
          danger
          onNo={endConfirm}
          onYes={() => SellingActions.turnOff(mayManageStaff)}
        />
      ) : null}
    </div>
  );
}

interface ConfirmProps {
  title: string;
  body: string;
  yes: string;
  danger?: boolean;
  /** Closes the question; it also runs before `onYes`. */
  onNo(): void;
  onYes(): void;
}

function Confirm(p: ConfirmProps) {
  return (
    <Dialog
      title={p.title}
      onDismiss={p.onNo}
      actions={
        <>
          <Button variant="secondary" onClick={p.onNo}>
            Cancel
          </Button>
          <Button
            autoFocus
            variant={p.danger ? "danger" : "primary"}
            onClick={() => {
              p.onNo();
              p.onYes();
            }}
          >
            {p.yes}
          </Button>
        </>
      }
    >
      {p.body}
    </Dialog>
  );
}
