// The preview of a label as the printer would lay it out: dots scaled to the screen, the content
// centred on a label of the design's height, the caption under it.
import type { LabelPreviewModel, PreviewBlock } from "./labelPreview";
import { PREVIEW_LINE_HEIGHT, PREVIEW_MARGIN_DOTS, PREVIEW_PX_PER_DOT as S } from "./labelPreview";

const CAPTION_DOTS = 19;
const DIGITS_GAP_DOTS = 4;

function Bars({ b }: { b: Extract<PreviewBlock, { kind: "barcode" }> }) {
  const total = b.widths.reduce((n, w) => n + w, 0);
  let x = 0;
  const rects = b.widths.map((w, i) => {
    const r = i % 2 === 0 ? <rect key={i} x={x} y={0} width={w} height={1} /> : null;
    x += w;
    return r;
  });
  return (
    <div className="labels-barcode">
      {b.module > 0 ? (
        <svg
          role="img"
          aria-label={`Barcode ${b.data}`}
          width={total * b.module * S}
          height={b.heightDots * S}
          viewBox={`0 0 ${total} 1`}
          preserveAspectRatio="none"
          shapeRendering="crispEdges"
        >
          {rects}
        </svg>
      ) : null}
      {b.showValue || b.module === 0 ? (
        <div style={{ fontSize: CAPTION_DOTS * S, marginTop: b.module > 0 ? DIGITS_GAP_DOTS * S : 0 }}>{b.data}</div>
      ) : null}
    </div>
  );
}

function Block({ b }: { b: PreviewBlock }) {
  switch (b.kind) {
    case "text":
      return (
        <div
          className="labels-text"
          style={{ fontSize: b.dots * S, lineHeight: PREVIEW_LINE_HEIGHT, fontWeight: b.bold ? 700 : 400, textAlign: b.align, textDecoration: b.strike ? "line-through" : undefined }}
        >
          {b.text || "\u00a0"}
        </div>
      );
    case "space":
      return <div style={{ height: b.dots * S }} />;
    case "divider":
      return <div className="labels-divider" />;
    case "barcode":
      return <Bars b={b} />;
  }
}

export function LabelPreview({ model }: { model: LabelPreviewModel }) {
  return (
    <figure className="labels-preview" aria-label="Label preview">
      <div
        className="labels-paper"
        data-testid="label-preview"
        style={{ width: model.widthDots * S, height: model.heightDots * S, padding: `0 ${PREVIEW_MARGIN_DOTS * S}px` }}
      >
        <div className="labels-content">
          {model.blocks.map((b, i) => (
            <Block key={i} b={b} />
          ))}
        </div>
      </div>
      <figcaption>{model.caption}</figcaption>
    </figure>
  );
}
