// Whether the fonts the program finds draw the pictures its texts carry: a character no font has is
// drawn as the missing-glyph box, and an emoji font that is missing leaves its emoji as that box too.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import pngjs from "pngjs";

const { PNG } = pngjs;

/** A pixel with colour in it: a grey box, grey text or a white ground has none. */
const coloured = (r, g, b) => Math.max(r, g, b) - Math.min(r, g, b) > 48;

/**
 * The share of the element's pixels on screen that carry colour, read from a picture of the window
 * (the driver's picture of an element alone comes out black).
 */
export async function colourShare(driver, element) {
  const png = PNG.sync.read(Buffer.from(await driver.takeScreenshot(), "base64"));
  const [rect, scale] = await Promise.all([element.getRect(), driver.executeScript("return window.devicePixelRatio || 1;")]);
  const x0 = Math.max(0, Math.floor(rect.x * scale));
  const y0 = Math.max(0, Math.floor(rect.y * scale));
  const x1 = Math.min(png.width, Math.ceil((rect.x + rect.width) * scale));
  const y1 = Math.min(png.height, Math.ceil((rect.y + rect.height) * scale));
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = (y * png.width + x) * 4;
      if (coloured(png.data[i], png.data[i + 1], png.data[i + 2])) n += 1;
    }
  }
  return n / Math.max(1, (x1 - x0) * (y1 - y0));
}

/**
 * The characters of the web application's sources that are not plain text: emoji (drawn as
 * pictures), and the other symbols and arrows of its buttons and marks.
 */
export function pictureCharacters(dir) {
  const found = { emoji: new Set(), symbols: new Set() };
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const path = join(d, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.(tsx?|css)$/.test(name)) {
        const text = readFileSync(path, "utf8");
        for (const [c] of text.matchAll(/\p{Emoji_Presentation}/gu)) if (c.codePointAt(0) > 0xff) found.emoji.add(c);
        for (const [c] of text.matchAll(/[\p{So}\u2190-\u21ff\u2300-\u23ff\u25a0-\u25ff]/gu)) if (!/\p{Emoji_Presentation}/u.test(c)) found.symbols.add(c);
      }
    }
  };
  walk(dir);
  return { emoji: [...found.emoji], symbols: [...found.symbols] };
}

/**
 * How the page draws each character in its own font, on a canvas: for each, the share of coloured
 * pixels and whether it came out exactly as a character no font has (U+0378, unassigned) does.
 */
export function drawnGlyphs(driver, characters) {
  return driver.executeScript(
    `const canvas = document.createElement("canvas");
     canvas.width = 64; canvas.height = 64;
     const g = canvas.getContext("2d", { willReadFrequently: true });
     g.font = "40px " + getComputedStyle(document.body).fontFamily;
     g.textBaseline = "middle";
     const draw = (c) => {
       g.fillStyle = "#fff"; g.fillRect(0, 0, 64, 64);
       g.fillStyle = "#000"; g.fillText(c, 8, 32);
       return g.getImageData(0, 0, 64, 64).data;
     };
     const missing = Array.from(draw("\\u0378")).join(",");
     return arguments[0].map((c) => {
       const d = draw(c);
       let colour = 0;
       for (let i = 0; i < d.length; i += 4) if (Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 48) colour += 1;
       return { character: c, colour: colour / (64 * 64), missing: Array.from(d).join(",") === missing };
     });`,
    characters,
  );
}
