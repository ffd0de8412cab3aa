#!/usr/bin/env node
// Writes the catalog seed files (newline-delimited JSON) for a general shop into assets/catalog/.
// Deterministic: the same script always writes the same bytes. Run: node scripts/catalog-seed/generate.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const outDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets', 'catalog');

// A small seeded generator (mulberry32), so the catalog never changes between runs.
let state = 0x5eed2026;
function random() {
  state = (state + 0x6d2b79f5) | 0;
  let t = Math.imul(state ^ (state >>> 15), 1 | state);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];

const slugify = (text) =>
  text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/&/g, ' and ')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
// The search form of a name: no diacritics, lower case, single spaces.
const normalize = (text) =>
  text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9%.,/ ]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();

const stamp = (n) => {
  const day = 1 + (n % 28);
  const hour = n % 24;
  return `2026-0${1 + (n % 9)}-${String(day).padStart(2, '0')}T${String(hour).padStart(2, '0')}:${String((n * 7) % 60).padStart(2, '0')}:00.000Z`;
};

// Parent category -> subcategory -> [product kinds, sizes]
const catalog = {
  'Fresh Produce': {
    Fruit: [['Bananas', 'Royal Gala Apples', 'Conference Pears', 'Seedless Grapes', 'Clementines', 'Blueberries', 'Strawberries'], ['500 g', '1 kg', 'each']],
    Vegetables: [['Carrots', 'Broccoli', 'Red Onions', 'Baby Spinach', 'Cherry Tomatoes', 'Jalapeño Peppers', 'Courgettes'], ['250 g', '500 g', '1 kg']],
    'Salad & Herbs': [['Mixed Salad Leaves', 'Fresh Basil', 'Flat Leaf Parsley', 'Rocket', 'Coriander'], ['30 g', '100 g']],
    Potatoes: [['Maris Piper Potatoes', 'Baby New Potatoes', 'Sweet Potatoes'], ['1 kg', '2.5 kg']],
  },
  'Dairy & Eggs': {
    Milk: [['Whole Milk', 'Semi-Skimmed Milk', 'Skimmed Milk', 'Lactose Free Milk', 'Oat Drink'], ['500 ml', '1 L', '2 L']],
    Cheese: [['Mature Cheddar', 'Mozzarella', 'Gruyère', 'Feta', 'Brie', 'Parmigiano', 'Emmental'], ['150 g', '200 g', '400 g']],
    Yogurt: [['Greek Yogurt', 'Strawberry Yogurt', 'Natural Yogurt', 'Skyr Vanilla'], ['125 g', '500 g', '4 x 125 g']],
    'Butter & Spreads': [['Salted Butter', 'Unsalted Butter', 'Spreadable Butter', 'Crème Fraîche'], ['200 ml', '250 g', '500 g']],
    Eggs: [['Free Range Eggs', 'Organic Eggs', 'Large Eggs'], ['6 pack', '12 pack']],
  },
  Bakery: {
    Bread: [['White Sliced Bread', 'Wholemeal Bread', 'Sourdough Loaf', 'Rye Bread', 'Seeded Batch'], ['400 g', '800 g']],
    'Rolls & Bagels': [['Brioche Buns', 'Plain Bagels', 'Ciabatta Rolls', 'Pitta Bread'], ['4 pack', '6 pack']],
    'Cakes & Pastries': [['Croissants', 'Pain au Chocolat', 'Chocolate Muffins', 'Carrot Cake', 'Cinnamon Swirls'], ['2 pack', '4 pack']],
  },
  Beverages: {
    Water: [['Still Spring Water', 'Sparkling Water', 'Lemon Flavoured Water'], ['500 ml', '1.5 L', '6 x 500 ml']],
    'Soft Drinks': [['Cola', 'Zero Sugar Cola', 'Lemonade', 'Orange Soda', 'Ginger Beer', 'Tonic Water'], ['330 ml', '1.5 L', '6 x 330 ml']],
    Juice: [['Orange Juice', 'Apple Juice', 'Pineapple Juice', 'Cranberry Juice', 'Smoothie Mango'], ['250 ml', '1 L']],
    'Coffee': [['Ground Coffee Espresso', 'Instant Coffee', 'Coffee Beans Colombia', 'Decaf Ground Coffee', 'Coffee Pods Lungo'], ['100 g', '227 g', '1 kg', '10 pods']],
    Tea: [['English Breakfast Tea', 'Green Tea', 'Earl Grey', 'Peppermint Tea', 'Rooibos'], ['20 bags', '80 bags']],
    'Energy Drinks': [['Energy Drink Original', 'Energy Drink Sugar Free', 'Sports Drink Citrus'], ['250 ml', '500 ml']],
  },
  'Beer, Wine & Spirits': {
    Beer: [['Lager', 'Pale Ale', 'Stout', 'Wheat Beer', 'Alcohol Free Lager'], ['330 ml', '500 ml', '4 x 440 ml']],
    'Red Wine': [['Merlot', 'Cabernet Sauvignon', 'Rioja Crianza', 'Malbec', 'Pinot Noir'], ['75 cl']],
    'White Wine': [['Sauvignon Blanc', 'Chardonnay', 'Pinot Grigio', 'Riesling'], ['75 cl']],
    'Sparkling Wine': [['Prosecco', 'Cava Brut', 'Rosé Sparkling'], ['20 cl', '75 cl']],
    Spirits: [['London Dry Gin', 'Vodka', 'Blended Whisky', 'Spiced Rum', 'Tequila Blanco'], ['35 cl', '70 cl']],
  },
  'Snacks': {
    Crisps: [['Ready Salted Crisps', 'Salt & Vinegar Crisps', 'Cheese & Onion Crisps', 'Tortilla Chips', 'Paprika Crisps'], ['25 g', '150 g', '6 pack']],
    'Nuts & Seeds': [['Salted Peanuts', 'Cashew Nuts', 'Mixed Nuts', 'Pumpkin Seeds', 'Almonds'], ['100 g', '200 g']],
    Popcorn: [['Sweet Popcorn', 'Salted Popcorn', 'Toffee Popcorn'], ['30 g', '100 g']],
    'Crackers & Crispbreads': [['Cream Crackers', 'Rice Cakes', 'Oatcakes', 'Crispbread Rye'], ['200 g', '300 g']],
  },
  Confectionery: {
    Chocolate: [['Milk Chocolate Bar', 'Dark Chocolate 70%', 'White Chocolate', 'Hazelnut Chocolate', 'Chocolate Coated Wafers'], ['45 g', '100 g', '200 g']],
    Sweets: [['Fruit Gums', 'Sour Sweets', 'Mints', 'Liquorice', 'Toffees'], ['100 g', '200 g']],
    'Chewing Gum': [['Spearmint Gum', 'Peppermint Gum', 'Fruit Gum'], ['10 pieces', '5 pack']],
    Biscuits: [['Digestive Biscuits', 'Chocolate Chip Cookies', 'Shortbread', 'Ginger Nuts', 'Custard Creams'], ['150 g', '300 g']],
  },
  Pantry: {
    'Pasta & Rice': [['Spaghetti', 'Penne', 'Fusilli', 'Basmati Rice', 'Long Grain Rice', 'Arborio Rice'], ['500 g', '1 kg']],
    'Tinned Food': [['Chopped Tomatoes', 'Baked Beans', 'Chickpeas', 'Tuna Chunks', 'Sweetcorn', 'Coconut Milk'], ['200 g', '400 g', '4 pack']],
    'Sauces & Condiments': [['Tomato Ketchup', 'Mayonnaise', 'Dijon Mustard', 'Soy Sauce', 'Pesto Genovese', 'Sriracha'], ['250 ml', '500 ml']],
    'Oils & Vinegars': [['Extra Virgin Olive Oil', 'Sunflower Oil', 'Balsamic Vinegar', 'Rapeseed Oil'], ['500 ml', '1 L']],
    'Herbs & Spices': [['Black Pepper', 'Sea Salt', 'Paprika', 'Ground Cumin', 'Dried Oregano', 'Curry Powder'], ['40 g', '100 g']],
    'Baking': [['Plain Flour', 'Self Raising Flour', 'Caster Sugar', 'Baking Powder', 'Cocoa Powder', 'Dried Yeast'], ['100 g', '500 g', '1.5 kg']],
    'Breakfast Cereals': [['Corn Flakes', 'Porridge Oats', 'Granola', 'Muesli', 'Bran Flakes'], ['375 g', '500 g', '1 kg']],
    'Spreads & Honey': [['Peanut Butter', 'Strawberry Jam', 'Orange Marmalade', 'Clear Honey', 'Chocolate Spread'], ['340 g', '454 g']],
  },
  'Meat & Fish': {
    Chicken: [['Chicken Breast Fillets', 'Chicken Thighs', 'Whole Chicken'], ['300 g', '600 g', '1.5 kg']],
    'Beef & Lamb': [['Beef Mince', 'Sirloin Steak', 'Lamb Chops', 'Diced Beef'], ['250 g', '500 g']],
    'Pork & Bacon': [['Smoked Back Bacon', 'Pork Sausages', 'Pork Loin Steaks', 'Chorizo'], ['200 g', '400 g']],
    'Fish & Seafood': [['Salmon Fillets', 'Cod Fillets', 'King Prawns', 'Smoked Mackerel'], ['200 g', '400 g']],
    'Cooked Meats': [['Sliced Ham', 'Roast Chicken Slices', 'Salami Milano', 'Pastrami'], ['90 g', '150 g']],
  },
  Frozen: {
    'Frozen Vegetables': [['Garden Peas', 'Mixed Vegetables', 'Sweetcorn Frozen', 'Spinach Portions'], ['500 g', '1 kg']],
    'Ice Cream': [['Vanilla Ice Cream', 'Chocolate Ice Cream', 'Salted Caramel Ice Cream', 'Ice Lollies'], ['500 ml', '1 L', '4 pack']],
    'Ready Meals': [['Lasagne', 'Chicken Tikka Masala', 'Margherita Pizza', 'Fish Fingers', 'Vegetable Curry'], ['400 g', '10 pack']],
    'Frozen Chips': [['Oven Chips', 'Potato Wedges', 'Hash Browns'], ['750 g', '1.5 kg']],
  },
  'Household': {
    'Laundry': [['Bio Washing Powder', 'Non Bio Liquid', 'Fabric Conditioner', 'Stain Remover'], ['1 L', '2 L', '40 washes']],
    'Cleaning': [['Multi Surface Cleaner', 'Bleach', 'Glass Cleaner', 'Bathroom Spray', 'Cream Cleaner'], ['500 ml', '750 ml']],
    'Dishwashing': [['Washing Up Liquid', 'Dishwasher Tablets', 'Rinse Aid'], ['450 ml', '30 tablets']],
    'Paper & Foil': [['Toilet Tissue', 'Kitchen Roll', 'Aluminium Foil', 'Cling Film', 'Tissues'], ['4 rolls', '9 rolls', '30 m']],
    'Bin Bags': [['Pedal Bin Liners', 'Refuse Sacks', 'Compostable Caddy Liners'], ['20 pack', '50 pack']],
  },
  'Health & Beauty': {
    'Oral Care': [['Whitening Toothpaste', 'Sensitive Toothpaste', 'Mouthwash', 'Toothbrush Medium'], ['75 ml', '500 ml', 'each']],
    'Hair Care': [['Shampoo', 'Conditioner', 'Dry Shampoo', 'Hair Gel'], ['250 ml', '400 ml']],
    'Bath & Shower': [['Shower Gel', 'Hand Wash', 'Bar Soap', 'Bubble Bath'], ['250 ml', '500 ml', '4 pack']],
    Deodorants: [['Antiperspirant Spray', 'Roll On Deodorant'], ['50 ml', '150 ml']],
    'Skin Care': [['Moisturising Cream', 'Lip Balm', 'Sun Cream SPF 30', 'Face Wipes'], ['15 ml', '200 ml', '25 wipes']],
    'Medicines': [['Paracetamol Tablets', 'Ibuprofen Tablets', 'Cold & Flu Capsules', 'Plasters'], ['16 pack', '20 pack']],
  },
  'Baby & Toddler': {
    Nappies: [['Nappies Size 3', 'Nappies Size 4', 'Pull Ups'], ['26 pack', '40 pack']],
    'Baby Food': [['Apple Purée', 'Baby Porridge', 'Vegetable Risotto Pouch'], ['120 g', '200 g']],
    'Baby Wipes': [['Sensitive Baby Wipes', 'Water Wipes'], ['56 wipes', '4 x 56 wipes']],
  },
  'Pet Supplies': {
    'Dog Food': [['Dry Dog Food Chicken', 'Wet Dog Food Beef', 'Dog Treats'], ['400 g', '2 kg', '12 pack']],
    'Cat Food': [['Dry Cat Food Salmon', 'Wet Cat Food Pouches', 'Cat Treats'], ['85 g', '800 g', '12 pack']],
    'Pet Care': [['Cat Litter', 'Poo Bags', 'Flea Spray'], ['5 L', '120 bags']],
  },
  'Stationery': {
    'Pens & Pencils': [['Ballpoint Pens Blue', 'HB Pencils', 'Highlighters', 'Permanent Marker'], ['4 pack', '10 pack']],
    'Paper & Notebooks': [['A4 Printer Paper', 'Spiral Notebook A5', 'Sticky Notes'], ['80 sheets', '500 sheets']],
    'Cards & Wrap': [['Birthday Card', 'Gift Wrap', 'Gift Bag Medium'], ['each', '3 m']],
  },
  'Home & Kitchen': {
    Kitchenware: [['Non Stick Frying Pan', 'Chef Knife', 'Chopping Board', 'Measuring Jug'], ['each', '24 cm']],
    'Food Storage': [['Food Bags', 'Storage Containers', 'Freezer Bags'], ['20 pack', '3 pack']],
    'Candles & Fragrance': [['Scented Candle Vanilla', 'Tea Lights', 'Reed Diffuser'], ['each', '30 pack']],
  },
  'Hardware & Electrical': {
    Batteries: [['AA Batteries', 'AAA Batteries', '9V Battery', 'Coin Cell CR2032'], ['2 pack', '4 pack', '8 pack']],
    'Light Bulbs': [['LED Bulb E27 Warm White', 'LED Bulb GU10', 'LED Candle Bulb E14'], ['each', '3 pack']],
    'Tools & DIY': [['Duct Tape', 'Super Glue', 'Screwdriver Set', 'Picture Hooks'], ['each', '50 m']],
    'Cables & Chargers': [['USB-C Cable', 'Phone Charger', 'Extension Lead 4 Way'], ['1 m', '2 m', 'each']],
  },
  'Garden & Outdoor': {
    'Plants & Seeds': [['Basil Seeds', 'Tomato Plant', 'Potting Compost'], ['each', '40 L']],
    'BBQ': [['Charcoal Briquettes', 'Firelighters', 'Disposable BBQ'], ['each', '3 kg', '24 pack']],
  },
  'Newsagent': {
    'Lighters & Matches': [['Safety Matches', 'Refillable Lighter'], ['10 pack', 'each']],
    'Magazines & Puzzles': [['Crossword Book', 'Sudoku Book', 'Colouring Book'], ['each']],
  },
  'World Foods': {
    'Asian': [['Egg Noodles', 'Jasmine Rice', 'Green Curry Paste', 'Miso Paste', 'Rice Vinegar'], ['100 g', '300 g', '1 kg']],
    'Mexican': [['Flour Tortillas', 'Salsa Dip', 'Refried Beans', 'Fajita Seasoning'], ['8 pack', '300 g']],
    'Mediterranean': [['Kalamata Olives', 'Hummus', 'Halloumi', 'Sun Dried Tomatoes'], ['200 g', '250 g']],
    'Polish & Eastern European': [['Pierogi Ruskie', 'Kabanos', 'Sauerkraut', 'Żurek Soup'], ['400 g', '500 g']],
  },
  'Free From & Organic': {
    'Gluten Free': [['Gluten Free Bread', 'Gluten Free Pasta', 'Gluten Free Oats'], ['400 g', '500 g']],
    'Plant Based': [['Plant Based Burgers', 'Tofu Firm', 'Vegan Cheese Slices', 'Almond Drink'], ['200 g', '1 L', '2 pack']],
    'Organic Pantry': [['Organic Quinoa', 'Organic Lentils', 'Organic Peanut Butter'], ['300 g', '500 g']],
  },
  'Seasonal': {
    'Christmas': [['Mince Pies', 'Christmas Pudding', 'Advent Calendar'], ['6 pack', '454 g', 'each']],
    'Easter': [['Chocolate Egg', 'Hot Cross Buns', 'Mini Eggs'], ['4 pack', '80 g', '200 g']],
    'Summer': [['Sun Cream SPF 50', 'Ice Pops', 'Picnic Plates'], ['200 ml', '20 pack']],
  },
};

// Brand names: made-up but plausible, from syllables and shop-style suffixes; some carry accents.
const starts = ['Nord', 'Sun', 'Green', 'Blue', 'Golden', 'Silver', 'Oak', 'River', 'Hill', 'Valley', 'Bright', 'True',
  'Pure', 'Fresh', 'Wild', 'Happy', 'Little', 'Grand', 'Old', 'New', 'Red', 'Stone', 'Maple', 'Cedar', 'Brook',
  'Harbour', 'Meadow', 'Crown', 'Star', 'Royal', 'Kind', 'Clear', 'Honest', 'Urban', 'Coastal', 'Alpine', 'Ember'];
const ends = ['vik', 'field', 'brook', 'dale', 'ford', 'ridge', 'wood', 'mere', 'stead', 'haven', 'gate', 'by',
  'ton', 'well', 'crest', 'moor', 'leaf', 'berg', 'holm', 'side'];
const suffixes = ['', '', '', ' Foods', ' & Co.', ' Kitchen', ' Naturals', ' Essentials', ' Select', ' Market'];
const accented = ['Café Élan', 'Crème de la Vallée', 'Señor Sabor', 'Smørbrød', 'Bäckerei Jörg', 'Château Lumière',
  'Łąka', 'Øresund', 'Déjà Brew', 'Naïve Nectar', 'São Bento', 'Piña Bonita'];

const brandNames = new Map(accented.map((name) => [slugify(name), name]));
while (brandNames.size < 360) {
  const name = pick(starts) + pick(ends) + pick(suffixes);
  if (!brandNames.has(slugify(name))) brandNames.set(slugify(name), name);
}
const brands = [...brandNames.values()].map((name, i) => ({
  id: `br_${String(i + 1).padStart(4, '0')}`,
  name,
  slug: slugify(name),
  last_updated_at: stamp(i),
}));

const parents = [];
const subcategories = [];
const products = [];
const usedSlugs = new Set();
let productCount = 0;
Object.entries(catalog).forEach(([parentName, subs], pi) => {
  const parent = { id: `pc_${String(pi + 1).padStart(3, '0')}`, name: parentName, slug: slugify(parentName), last_updated_at: stamp(pi) };
  parents.push(parent);
  Object.entries(subs).forEach(([subName, [kinds, sizes]]) => {
    const sub = {
      id: `sc_${String(subcategories.length + 1).padStart(3, '0')}`,
      parent_category_id: parent.id,
      name: subName,
      slug: `${parent.slug}-${slugify(subName)}`,
      last_updated_at: stamp(subcategories.length),
    };
    subcategories.push(sub);
    // Each subcategory is stocked by a handful of brands.
    const stockists = Array.from({ length: 4 + Math.floor(random() * 4) }, () => pick(brands));
    for (const brand of new Set(stockists)) {
      for (const kind of kinds) {
       for (const size of sizes) {
        if (random() < 0.45) continue;
        const name = `${brand.name} ${kind} ${size}`;
        let slug = slugify(name);
        if (usedSlugs.has(slug)) continue;
        usedSlugs.add(slug);
        const tags = [parent.slug, slugify(subName)];
        if (random() < 0.15) tags.push('organic');
        if (random() < 0.1) tags.push('on-offer');
        if (/free|plant|vegan|tofu/i.test(kind)) tags.push('vegan');
        productCount += 1;
        products.push({
          id: `pr_${String(productCount).padStart(5, '0')}`,
          brand_id: brand.id,
          subcategory_id: sub.id,
          name,
          normalized_name: normalize(name),
          slug,
          tags,
          last_updated_at: stamp(productCount),
        });
       }
      }
    }
  });
});

if (products.length < 2000) throw new Error(`only ${products.length} products; widen the generator`);

mkdirSync(outDir, { recursive: true });
const write = (file, rows) => writeFileSync(join(outDir, file), rows.map((r) => JSON.stringify(r)).join('\n') + '\n');
write('normalized_parent_categories.ndjson', parents);
write('normalized_subcategories.ndjson', subcategories);
write('normalized_brands.ndjson', brands);
write('normalized_products.ndjson', products);
console.log(`${parents.length} parent categories, ${subcategories.length} subcategories, ${brands.length} brands, ${products.length} products`);
