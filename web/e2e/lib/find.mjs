// Finding what a person sees: text, headings, roles and labels, never the page's CSS structure.
import webdriver from "selenium-webdriver";

const { By } = webdriver;

export const literal = (text) =>
  text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`;

export const find = {
  /** An element whose own visible text is exactly `text` (spaces normalised). */
  text: (text) => By.xpath(`//*[normalize-space(text())=${literal(text)}]`),
  /**
   * The innermost element whose whole text begins with `prefix`: a line a screen builds from parts
   * ("Sync paused · " then the time) is one text to a person but several text nodes to the page.
   */
  textStarting: (prefix) =>
    By.xpath(`//*[starts-with(normalize-space(.), ${literal(prefix)})][not(*[starts-with(normalize-space(.), ${literal(prefix)})])]`),
  /** A heading (h1 to h6) reading `text`. */
  heading: (text) => By.xpath(`//*[self::h1 or self::h2 or self::h3 or self::h4 or self::h5 or self::h6][normalize-space()=${literal(text)}]`),
  /**
   * A button reading `text`, or named `text` for assistive technology; inside the elements `scope`
   * (an XPath such as "//*[@role='dialog']") when given.
   */
  button: (text, scope = "") =>
    By.xpath(`${scope}//*[self::button or @role='button'][normalize-space()=${literal(text)} or @aria-label=${literal(text)}]`),
  /** The same, inside the nearest element around `text` that holds such a button (a list entry, a card). */
  buttonBeside: (text, button) =>
    By.xpath(
      `//*[normalize-space(text())=${literal(text)}]/ancestor::*[.//*[self::button or @role='button'][normalize-space()=${literal(button)}]][1]` +
        `//*[self::button or @role='button'][normalize-space()=${literal(button)}]`,
    ),
  /** An element with the ARIA role `role`. */
  role: (role) => By.css(`[role="${role}"]`),
  /** A field by its label text or its placeholder. */
  field: (text) =>
    By.xpath(
      `//input[@placeholder=${literal(text)} or @aria-label=${literal(text)} or @id=//label[normalize-space()=${literal(text)}]/@for]` +
        ` | //label[normalize-space()=${literal(text)}]//input`,
    ),
};

/**
 * `check` as a wait's condition that reads a moving page: an element that went away between being
 * found and being read (the page re-rendered or reloaded), or a page unloaded under a running script,
 * counts as "not yet" instead of failing.
 */
export function settled(check) {
  return async () => {
    try {
      return await check();
    } catch (e) {
      if (e instanceof Error && /StaleElementReference|NoSuchElement|NoSuchFrame/.test(e.name)) return false;
      throw e;
    }
  };
}
