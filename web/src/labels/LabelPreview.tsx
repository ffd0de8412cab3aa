// The preview of a label as the printer prints it: the label's printable area at its size in dots,
// scaled to the screen, with every line and bar where the printer's layout puts them. Text is drawn
// in the printer's own typeface (labels.css) from the baseline the printer uses.
import { NO_FIGURE } from "../ui/typedNumbers";
import { fontAscent } from "../printing/printText";
import type { LabelPreviewModel } from "./labelPreview";
import { PREVIEW_PX_PER_DOT as S } from "./labelPreview";

/** `model` is null while the height box holds no height: no label is drawn from the height it held before. */
export function LabelPreview({ model }: { model: LabelPreviewModel | null }) {
  if (!model) {
    return (
      <figure className="labels-preview" aria-label="Label preview">
        <figcaption>{NO_FIGURE}</figcaption>
      </figure>
    );
  }
  const { widthDots: w, heightDots: h } = model;
  return (
    <figure className="labels-preview" aria-label="Label preview">
      <svg
        className="labels-paper"
        data-testid="label-preview"
        data-dots={`${w}x${h}`}
        width={w * S}
        height={h * S}
        viewBox={`0 0 ${w} ${h}`}
        role="img"
        aria-label={model.ops.flatMap((op) => (op.kind === "text" ? [op.text] : [])).join("\n")}
      >
        <rect className="labels-sheet" x={0} y={0} width={w} height={h} />
        <g transform={`translate(0 ${model.dy})`}>
          {model.ops.map((op, i) =>
            op.kind === "rect" ? (
              <rect key={i} x={op.x} y={op.y} width={op.w} height={op.h} shapeRendering="crispEdges" />
            ) : (
              <text key={i} x={op.x} y={op.y + fontAscent(op.px, op.bold)} fontSize={op.px} fontWeight={op.bold ? 700 : 400} xmlSpace="preserve">
                {op.text}
              </text>
            ),
          )}
        </g>
      </svg>
      <figcaption>{model.caption}</figcaption>
    </figure>
  );
}
