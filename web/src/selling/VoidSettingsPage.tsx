// "Removing items": the shop's switch for a manager's PIN on removals at the till. The view is pure;
// the page reads the approval store and refreshes the setting when it opens.
import { useEffect } from "react";
import { showToast } from "../ui/toast";
import { useApprovalStore } from "./approvalStore";
import { VOID_SETTING_TEXTS, VoidApproval } from "./voidApproval";
import "./voidSettings.css";
import { PlainError } from "../api/errors";

export interface VoidSettingsViewProps {
  needPin: boolean;
  canChange: boolean;
  saving: boolean;
  onToggle(value: boolean): void;
  onBack(): void;
}

export function VoidSettingsView({ needPin, canChange, saving, onToggle, onBack }: VoidSettingsViewProps) {
  return (
    <section className="settings-page">
      <button type="button" className="settings-back" onClick={onBack}>
        {VOID_SETTING_TEXTS.back}
      </button>
      <h1>{VOID_SETTING_TEXTS.title}</h1>
      <p>{VOID_SETTING_TEXTS.subtitle}</p>
      <h2>{VOID_SETTING_TEXTS.section}</h2>
      <label className="settings-switch">
        <input type="checkbox" role="switch" checked={needPin} disabled={saving || !canChange} onChange={(e) => onToggle(e.target.checked)} />
        {VOID_SETTING_TEXTS.switchLabel}
      </label>
      <p>{VOID_SETTING_TEXTS.hint}</p>
      {canChange ? null : <p>{VOID_SETTING_TEXTS.ownerOnly}</p>}
    </section>
  );
}

export function VoidSettingsPage({ onBack }: { onBack(): void }) {
  const needPin = useApprovalStore((s) => s.voidsNeedPin);
  const canChange = useApprovalStore((s) => s.voidsCanChange);
  const saving = useApprovalStore((s) => s.voidsSaving);
  useEffect(() => {
    void VoidApproval.refresh();
  }, []);
  return (
    <VoidSettingsView
      needPin={needPin}
      canChange={canChange}
      saving={saving}
      onBack={onBack}
      onToggle={(v) => void VoidApproval.setNeedPin(v).catch((e: unknown) => showToast(PlainError.own(e), "error"))}
    />
  );
}
