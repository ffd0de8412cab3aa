// The edition's brand texts. The edition is fixed when the web application is built: the setting
// VITE_BRENVIK_EDITION reading "cook" gives the restaurant edition, anything else (or nothing) the
// point-of-sale edition that this desktop program always ships.

export interface ShopBrandTexts {
  welcome: string;
  entryHint: string;
  create: string;
  createHint: string;
  join: string;
  /** What the edition calls a shop in a sentence ("shop", "restaurant"). */
  noun: string;
  nameLabel: string;
  /** The name field as a sentence names it ("… is required"). */
  nameField: string;
  namePlaceholder: string;
  createButton: string;
  greet: string | null;
  quickStart: boolean;
  askName: string;
  inviteLink: string;
  laterNote: string;
}

export interface AppBrand {
  product: string | null;
  fullName: string;
  tagline: string;
  authSubtitle: string;
  webUrl: string;
  shop: ShopBrandTexts;
  verified: { title: string; lines: [string, string]; button: string; autoMs: number | null };
}

export type Edition = "pos" | "cook";

const POS: AppBrand = {
  product: null,
  fullName: "Brenvik",
  tagline: "Point of Sale",
  authSubtitle: "The new way to manage your business",
  webUrl: "https://brenvik.com",
  shop: {
    welcome: "Welcome to Brenvik",
    entryHint: "Create your shop or join an existing one",
    create: "Create a Shop",
    createHint: "Set up your own workspace",
    join: "Join an existing shop",
    noun: "shop",
    nameLabel: "Shop Name",
    nameField: "Shop name",
    namePlaceholder: "e.g. Mama Ngozi Provisions",
    createButton: "Create Shop",
    greet: null,
    quickStart: false,
    askName: "",
    inviteLink: "",
    laterNote: "",
  },
  verified: {
    title: "All set!",
    lines: ["Your account is verified and ready to use.", "Welcome to Brenvik!"],
    button: "Continue to dashboard",
    autoMs: null,
  },
};

const COOK: AppBrand = {
  product: "Cook",
  fullName: "Brenvik Cook",
  tagline: "Free restaurant app",
  authSubtitle: "The new way to run your restaurant",
  webUrl: "https://brenvik.com/cook",
  shop: {
    welcome: "Welcome to Brenvik Cook",
    entryHint: "Add your restaurant or join your team's",
    create: "Add a restaurant",
    createHint: "Menu, kitchen and till in a minute",
    join: "Join your team's restaurant",
    noun: "restaurant",
    nameLabel: "Restaurant name",
    nameField: "Restaurant name",
    namePlaceholder: "e.g. Iya Basira Kitchen",
    createButton: "Open my restaurant",
    // Filled with the person's name where it is shown (`greeting`).
    greet: "Welcome, ",
    quickStart: true,
    askName: "Let's set up your restaurant",
    inviteLink: "Join with an invite",
    laterNote: "Other details can be added later",
  },
  verified: {
    title: "You're in",
    lines: ["Next, your restaurant.", "It takes about a minute."],
    button: "Set up my restaurant",
    autoMs: 1600,
  },
};

export function editionOf(setting: unknown): Edition {
  return typeof setting === "string" && setting.trim().toLowerCase() === "cook" ? "cook" : "pos";
}

export function brandOf(edition: Edition): AppBrand {
  return edition === "cook" ? COOK : POS;
}

const buildSetting = typeof import.meta !== "undefined" ? (import.meta.env?.VITE_BRENVIK_EDITION as string | undefined) : undefined;

/** The brand of the edition this build is. */
export const APP_BRAND: AppBrand = brandOf(editionOf(buildSetting));

/** "Brenvik", followed by the edition's product word when it has one. */
export function brandMark(brand: AppBrand = APP_BRAND): string {
  return brand.product ? `Brenvik ${brand.product}` : "Brenvik";
}

/** The restaurant edition greets a new person by name; the point-of-sale edition does not. */
export function greeting(brand: AppBrand, name: string): string | null {
  return brand.shop.greet === null ? null : `${brand.shop.greet}${name}`;
}

/** Where the picker opens for a person without a shop: straight on the form only with quick start. */
export function firstPickerView(brand: AppBrand = APP_BRAND): "createShop" | "entry" {
  return brand.shop.quickStart ? "createShop" : "entry";
}
