// The local product catalog's schema: four tables with their indexes, three FTS5 tables and the
// triggers that keep those in step, and the seed lock. One multi-statement script, safe to re-run.
#pragma once

namespace brenvik::catalog {

extern const char* const kCatalogSchema;

}  // namespace brenvik::catalog
