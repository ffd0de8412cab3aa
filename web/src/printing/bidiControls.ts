// Characters that turn the direction of the text around them: a name holding U+202E (right-to-left
// override) prints what follows it backwards, and a document is read by people and programs that do
// not isolate it. Printed documents and PDFs carry none of them. Pure.

/** The embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069) and the direction marks. */
const BIDI_CONTROLS = /[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/g;

export const stripBidiControls = (text: string): string => text.replace(BIDI_CONTROLS, "");
