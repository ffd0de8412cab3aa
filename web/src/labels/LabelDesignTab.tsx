// The Design tab: the design picker, the roll, height and cutting, the sticker offset of this till's
// printer, and the lines with their sizes, styles and texts.
import { readWhole, typedValue } from "../ui/typedNumbers";
import type { PrintAlign, PrintSize } from "../printing/documentPrintBlocks";
import { Button } from "../ui/Button";
import { LABEL_FIELDS, LABEL_PRESETS, heightRefusal, isPreset, labelLine, offsetRefusal, type LabelDesign, type LabelField, type LabelLine } from "./labelDesign";

export const FIELD_NAMES: Record<LabelField, string> = { name: "Name", variant: "Variant", price: "Price", barcode: "Barcode", shop: "Shop name", date: "Date", text: "Text" };
const SIZES: [PrintSize, string][] = [["small", "S"], ["normal", "M"], ["large", "L"], ["huge", "XL"]];
const ALIGNS: [PrintAlign, string][] = [["left", "Left"], ["center", "Centre"], ["right", "Right"]];
export const OFFSET_HINT =
  "Put a sticker's top edge on the tear bar, then print a test label. Enter how far below that edge the print started. Saved for this printer.";

interface Props {
  design: LabelDesign;
  saved: LabelDesign[];
  hasPrinter: boolean;
  offsetMm: string;
  /** The height box's text while it is not the design's height, kept as typed. */
  heightText: string | null;
  busy: boolean;
  onPick(d: LabelDesign): void;
  onChange(d: LabelDesign): void;
  onOffset(text: string): void;
  onOffsetLeave?(): void;
  onHeight(text: string | null): void;
  onSave(): void;
  onDelete(): void;
}

function Toggle({ on, label, onClick }: { on: boolean; label: string; onClick(): void }) {
  return (
    <Button variant={on ? "primary" : "secondary"} aria-pressed={on} onClick={onClick}>
      {label}
    </Button>
  );
}

function LineEditor({ line, first, last, set, move, remove }: { line: LabelLine; first: boolean; last: boolean; set(l: LabelLine): void; move(by: -1 | 1): void; remove(): void }) {
  const barcode = line.field === "barcode";
  return (
    <li className="labels-line" data-line={FIELD_NAMES[line.field]}>
      <div className="labels-row">
        <strong>{FIELD_NAMES[line.field]}</strong>
        <span>
          <Button variant="quiet" disabled={first} onClick={() => move(-1)}>
            Move up
          </Button>
          <Button variant="quiet" disabled={last} onClick={() => move(1)}>
            Move down
          </Button>
          <Button variant="quiet" onClick={remove}>
            Remove line
          </Button>
        </span>
      </div>
      <div className="labels-toggles">
        {SIZES.map(([size, label]) => (
          <Toggle key={size} on={line.size === size} label={label} onClick={() => set({ ...line, size })} />
        ))}
        {barcode ? (
          <Toggle on={line.showValue} label="Number" onClick={() => set({ ...line, showValue: !line.showValue })} />
        ) : (
          <>
            <Toggle on={line.bold} label="Bold" onClick={() => set({ ...line, bold: !line.bold })} />
            {ALIGNS.map(([align, label]) => (
              <Toggle key={align} on={line.align === align} label={label} onClick={() => set({ ...line, align })} />
            ))}
            {line.field === "price" ? <Toggle on={line.showSale !== false} label="Sale price" onClick={() => set({ ...line, showSale: line.showSale === false })} /> : null}
          </>
        )}
      </div>
      {barcode ? null : (
        <input
          aria-label={`${FIELD_NAMES[line.field]} text`}
          placeholder={line.field === "text" ? "Your text" : "Before it, e.g. Packed"}
          value={line.text}
          onChange={(e) => set({ ...line, text: e.target.value })}
        />
      )}
    </li>
  );
}

export function LabelDesignTab(p: Props) {
  const d = p.design;
  const change = (over: Partial<LabelDesign>) => p.onChange({ ...d, ...over });
  const setLine = (i: number, l: LabelLine) => change({ lines: d.lines.map((x, j) => (j === i ? l : x)) });
  const move = (i: number, by: -1 | 1) => {
    const lines = [...d.lines];
    [lines[i], lines[i + by]] = [lines[i + by]!, lines[i]!];
    change({ lines });
  };
  const choices = [...p.saved, ...LABEL_PRESETS];
  const height = p.heightText ?? String(d.heightMm);
  const heightSaid = heightRefusal(height);
  const offsetSaid = offsetRefusal(p.offsetMm);
  return (
    <div className="labels-design">
      <label className="labels-field">
        Design
        <select value={d.id} onChange={(e) => { const c = choices.find((x) => x.id === e.target.value); if (c) p.onPick(c); }}>
          {choices.some((c) => c.id === d.id) ? null : <option value={d.id}>{d.name}</option>}
          {choices.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      </label>
      <label className="labels-field">
        Name
        <input value={d.name} onChange={(e) => change({ name: e.target.value })} />
      </label>
      <fieldset className="labels-field">
        <legend>Size</legend>
        <div className="labels-toggles" aria-label="Roll">
          <span className="labels-muted">Roll</span>
          {([58, 80] as const).map((mm) => (
            <Toggle key={mm} on={d.paperMm === mm} label={`${mm}mm`} onClick={() => change({ paperMm: mm })} />
          ))}
        </div>
        <label className="labels-inline">
          Label height
          <input
            inputMode="numeric"
            aria-label="Label height"
            aria-invalid={heightSaid ? true : undefined}
            value={height}
            onChange={(e) => {
              p.onHeight(e.target.value);
              const mm = heightRefusal(e.target.value) === null ? typedValue(readWhole(e.target.value)) : null;
              if (mm !== null) change({ heightMm: mm });
            }}
            onBlur={() => heightSaid === null && p.onHeight(null)}
          />
          mm
        </label>
        {heightSaid ? <small className="labels-refusal" role="alert">{heightSaid}</small> : null}
        <div className="labels-toggles" aria-label="Between labels">
          <span className="labels-muted">Between labels</span>
          <Toggle on={!d.cutEach} label="One strip" onClick={() => change({ cutEach: false })} />
          <Toggle on={d.cutEach} label="Cut each" onClick={() => change({ cutEach: true })} />
        </div>
      </fieldset>
      {p.hasPrinter ? (
        <fieldset className="labels-field">
          <legend>Line up with the stickers</legend>
          <label className="labels-inline">
            Print starts
            <input inputMode="numeric" aria-label="Print starts" placeholder="Not set" aria-invalid={offsetSaid ? true : undefined} value={p.offsetMm} onChange={(e) => p.onOffset(e.target.value)} onBlur={() => p.onOffsetLeave?.()} />
            mm
          </label>
          {offsetSaid ? <small className="labels-refusal" role="alert">{offsetSaid}</small> : null}
          <p className="labels-muted">{OFFSET_HINT}</p>
        </fieldset>
      ) : null}
      <h2>Lines</h2>
      <ol className="labels-lines">
        {d.lines.map((l, i) => (
          <LineEditor
            key={l.id}
            line={l}
            first={i === 0}
            last={i === d.lines.length - 1}
            set={(x) => setLine(i, x)}
            move={(by) => move(i, by)}
            remove={() => change({ lines: d.lines.filter((_, j) => j !== i) })}
          />
        ))}
      </ol>
      <label className="labels-field">
        Add line
        <select value="" onChange={(e) => e.target.value && change({ lines: [...d.lines, labelLine(e.target.value as LabelField, String(Date.now()))] })}>
          <option value="">Add line</option>
          {LABEL_FIELDS.map((f) => (
            <option key={f} value={f}>
              {FIELD_NAMES[f]}
            </option>
          ))}
        </select>
      </label>
      <div className="labels-actions">
        <Button busy={p.busy} onClick={p.onSave}>
          Save design
        </Button>
        {isPreset(d) || !p.saved.some((s) => s.id === d.id) ? null : (
          <Button variant="danger" disabled={p.busy} onClick={p.onDelete}>
            Delete design
          </Button>
        )}
      </div>
    </div>
  );
}
