// Finding what a person sees: text, headings, roles and labels, never the page's CSS structure.
import webdriver from "selenium-webdriver";

const { By } = webdriver;

const literal = (text) =>
  text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`;

export const find = {
  /** An element whose own visible text is exactly `text` (spaces normalised). */
  text: (text) => By.xpath(`//*[normalize-space(text())=${literal(text)}]`),
  /** A heading (h1 to h6) reading `text`. */
  heading: (text) => By.xpath(`//*[self::h1 or self::h2 or self::h3 or self::h4 or self::h5 or self::h6][normalize-space()=${literal(text)}]`),
  /** A button reading `text`. */
  button: (text) => By.xpath(`//*[self::button or @role='button'][normalize-space()=${literal(text)}]`),
  /** An element with the ARIA role `role`. */
  role: (role) => By.css(`[role="${role}"]`),
  /** A field by its label text or its placeholder. */
  field: (text) =>
    By.xpath(
      `//input[@placeholder=${literal(text)} or @aria-label=${literal(text)} or @id=//label[normalize-space()=${literal(text)}]/@for]` +
        ` | //label[normalize-space()=${literal(text)}]//input`,
    ),
};
