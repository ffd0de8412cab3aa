// The compact JSON text of a value read from outside, written as it is read: what building the tree
// (read_tree) and writing it out compactly (nlohmann's dump() with no indent) gives, without the tree.
// Pure; one thread per cursor.
#pragma once

#include <memory>
#include <string>

#include "brenvik/json/cursor.h"

namespace brenvik::json {

// Reads the value at the cursor with the cursor's rules and limit (a key given twice, nesting past the
// limit and the rest are refused with ParseError) and appends its compact text to `out`: the members of
// every object in ascending byte order of their keys, no white space, integers in decimal, other
// numbers in the shortest form that reads back the same double (100.0, 1.5e-07), strings with `"`, `\`
// and the control characters escaped (\b \f \n \r \t, else \u00xx) and everything else as it is.
void read_compact(Cursor& cursor, std::string& out);

// The same, keeping its working buffers from one value to the next (a reader of many rows).
class CompactReader {
 public:
  CompactReader();
  ~CompactReader();
  CompactReader(const CompactReader&) = delete;
  CompactReader& operator=(const CompactReader&) = delete;
  void read(Cursor& cursor, std::string& out);

 private:
  class Writer;
  std::unique_ptr<Writer> writer_;
};

}  // namespace brenvik::json
