// The product page's photos: files picked with "Add photos", and what each photo tile shows.
import webdriver from "selenium-webdriver";

const { By } = webdriver;

export class ProductPhotosPanel {
  /** @param {import("selenium-webdriver").WebDriver} driver */
  constructor(driver) {
    this.driver = driver;
  }

  /** Picks files as the file chooser would hand them over. */
  async addPhotos(...paths) {
    const input = await this.driver.findElement(By.css('input[type="file"][aria-label="Add photos"]'));
    await input.sendKeys(paths.join("\n"));
  }

  /** The address the tile "Photo n" shows once its picture has loaded; waits for one that passes `check`. */
  async waitForPicture(n, check, what, timeoutMs = 60000) {
    let last = null;
    try {
      return await this.driver.wait(async () => {
        last = await this.driver.executeScript(
          `const tile = document.querySelector('[aria-label="Photo ' + arguments[0] + '"] img');
           return tile && tile.complete && tile.naturalWidth > 0 ? { src: tile.getAttribute("src"), width: tile.naturalWidth } : null;`,
          n,
        );
        return last && check(last) ? last : false;
      }, timeoutMs);
    } catch (e) {
      throw new Error(`${what} did not show (${e instanceof Error ? e.message : e}); the tile showed ${JSON.stringify(last)}`);
    }
  }
}
