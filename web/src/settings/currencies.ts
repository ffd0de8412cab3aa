// The currencies a shop can choose: one entry per ISO 4217 code of the country table, its symbol and
// name from the first country that names it, ordered by name then code. Pure.

/** [country, currency code, symbol, currency name] */
const COUNTRIES: ReadonlyArray<readonly [string, string, string, string]> = [
  ["NG", "NGN", "₦", "Nigerian Naira"],
  ["GH", "GHS", "GH₵", "Ghanaian Cedi"],
  ["KE", "KES", "KSh", "Kenyan Shilling"],
  ["ZA", "ZAR", "R", "South African Rand"],
  ["EG", "EGP", "E£", "Egyptian Pound"],
  ["MA", "MAD", "DH", "Moroccan Dirham"],
  ["TZ", "TZS", "TSh", "Tanzanian Shilling"],
  ["UG", "UGX", "USh", "Ugandan Shilling"],
  ["RW", "RWF", "FRw", "Rwandan Franc"],
  ["ET", "ETB", "Br", "Ethiopian Birr"],
  ["SN", "XOF", "CFA", "West African CFA Franc"],
  ["CI", "XOF", "CFA", "West African CFA Franc"],
  ["BJ", "XOF", "CFA", "West African CFA Franc"],
  ["TG", "XOF", "CFA", "West African CFA Franc"],
  ["CM", "XAF", "FCFA", "Central African CFA Franc"],
  ["GA", "XAF", "FCFA", "Central African CFA Franc"],
  ["LR", "LRD", "L$", "Liberian Dollar"],
  ["SL", "SLE", "Le", "Sierra Leonean Leone"],
  ["GM", "GMD", "D", "Gambian Dalasi"],
  ["ZM", "ZMW", "ZK", "Zambian Kwacha"],
  ["MW", "MWK", "MK", "Malawian Kwacha"],
  ["BW", "BWP", "P", "Botswana Pula"],
  ["NA", "NAD", "N$", "Namibian Dollar"],
  ["MZ", "MZN", "MT", "Mozambican Metical"],
  ["AO", "AOA", "Kz", "Angolan Kwanza"],
  ["ZW", "ZWG", "ZiG", "Zimbabwe Gold"],
  ["US", "USD", "$", "US Dollar"],
  ["CA", "CAD", "CA$", "Canadian Dollar"],
  ["MX", "MXN", "MX$", "Mexican Peso"],
  ["BR", "BRL", "R$", "Brazilian Real"],
  ["AR", "ARS", "AR$", "Argentine Peso"],
  ["CL", "CLP", "CL$", "Chilean Peso"],
  ["CO", "COP", "CO$", "Colombian Peso"],
  ["PE", "PEN", "S/", "Peruvian Sol"],
  ["JM", "JMD", "J$", "Jamaican Dollar"],
  ["TT", "TTD", "TT$", "Trinidad and Tobago Dollar"],
  ["GB", "GBP", "£", "British Pound"],
  ["IE", "EUR", "€", "Euro"],
  ["DE", "EUR", "€", "Euro"],
  ["FR", "EUR", "€", "Euro"],
  ["NL", "EUR", "€", "Euro"],
  ["ES", "EUR", "€", "Euro"],
  ["IT", "EUR", "€", "Euro"],
  ["CH", "CHF", "CHF", "Swiss Franc"],
  ["SE", "SEK", "kr", "Swedish Krona"],
  ["NO", "NOK", "kr", "Norwegian Krone"],
  ["DK", "DKK", "kr.", "Danish Krone"],
  ["PL", "PLN", "zł", "Polish Złoty"],
  ["CZ", "CZK", "Kč", "Czech Koruna"],
  ["HU", "HUF", "Ft", "Hungarian Forint"],
  ["RO", "RON", "lei", "Romanian Leu"],
  ["TR", "TRY", "₺", "Turkish Lira"],
  ["UA", "UAH", "₴", "Ukrainian Hryvnia"],
  ["AE", "AED", "AED", "UAE Dirham"],
  ["SA", "SAR", "SAR", "Saudi Riyal"],
  ["QA", "QAR", "QAR", "Qatari Riyal"],
  ["IL", "ILS", "₪", "Israeli New Shekel"],
  ["IN", "INR", "₹", "Indian Rupee"],
  ["PK", "PKR", "Rs", "Pakistani Rupee"],
  ["BD", "BDT", "৳", "Bangladeshi Taka"],
  ["LK", "LKR", "Rs", "Sri Lankan Rupee"],
  ["CN", "CNY", "CN¥", "Chinese Yuan"],
  ["HK", "HKD", "HK$", "Hong Kong Dollar"],
  ["JP", "JPY", "¥", "Japanese Yen"],
  ["KR", "KRW", "₩", "South Korean Won"],
  ["SG", "SGD", "S$", "Singapore Dollar"],
  ["MY", "MYR", "RM", "Malaysian Ringgit"],
  ["ID", "IDR", "Rp", "Indonesian Rupiah"],
  ["PH", "PHP", "₱", "Philippine Peso"],
  ["TH", "THB", "฿", "Thai Baht"],
  ["VN", "VND", "₫", "Vietnamese Dong"],
  ["AU", "AUD", "A$", "Australian Dollar"],
  ["NZ", "NZD", "NZ$", "New Zealand Dollar"],
];

export interface CurrencyChoice {
  code: string;
  symbol: string;
  name: string;
}

export const DEFAULT_SHOP_CURRENCY = "NGN";

function buildChoices(rows: ReadonlyArray<readonly [string, string, string, string]>): CurrencyChoice[] {
  const byCode = new Map<string, CurrencyChoice>();
  for (const [, code, symbol, name] of rows) if (!byCode.has(code)) byCode.set(code, { code, symbol, name });
  return [...byCode.values()].sort((a, b) => a.name.localeCompare(b.name) || a.code.localeCompare(b.code));
}

export const CURRENCY_CHOICES: readonly CurrencyChoice[] = buildChoices(COUNTRIES);

/** The choices whose code, name or symbol contains the text, ignoring case. */
export function searchCurrencies(text: string, choices: readonly CurrencyChoice[] = CURRENCY_CHOICES): CurrencyChoice[] {
  const q = text.trim().toLowerCase();
  if (q === "") return [...choices];
  return choices.filter((c) => c.code.toLowerCase().includes(q) || c.name.toLowerCase().includes(q) || c.symbol.toLowerCase().includes(q));
}
