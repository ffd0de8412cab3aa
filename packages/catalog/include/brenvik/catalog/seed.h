// The catalog's seed records and their newline-delimited JSON files.
//
// Each line of a seed file is one record: a JSON object with every field (order free, unknown keys
// skipped, no key twice) or a JSON array of the field values in declared order. Every field is a
// string except Product::tags, an array of strings. Blank lines are skipped; the first invalid line
// stops the reading. Pure functions on files; any thread.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::catalog {

struct ParentCategory {
  std::string id, name, slug, last_updated_at;
};

struct Subcategory {
  std::string id, parent_category_id, name, slug, last_updated_at;
};

struct Brand {
  std::string id, name, slug, last_updated_at;
};

struct Product {
  std::string id, brand_id, subcategory_id, name, normalized_name, slug;
  std::vector<std::string> tags;
  std::string last_updated_at;
};

// Texts: "Failed to read <path>: <reason>" when the file cannot be read as UTF-8; for a bad line,
// "<reason> at line 1 column <n>" (each line is read as a document of its own; n counts bytes of the
// trimmed line), e.g. "missing field `tags` at line 1 column 200", "duplicate field `id` ...".
struct SeedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<ParentCategory> read_parent_categories_ndjson(const std::filesystem::path& file);
std::vector<Subcategory> read_subcategories_ndjson(const std::filesystem::path& file);
std::vector<Brand> read_brands_ndjson(const std::filesystem::path& file);
std::vector<Product> read_products_ndjson(const std::filesystem::path& file);

// Compact JSON array of the tags: ["a","b"], or [] for none.
std::string encode_tags(const std::vector<std::string>& tags);

}  // namespace brenvik::catalog
