#pragma once
// A parse of the JSON text that builds only some members of its top-level object, for a hot path that reads a
// few keys of a large document (a keystroke's page of catalogue items).
#include "core/json_fwd.h"

#include <optional>
#include <string_view>
#include <vector>

namespace json {

// As parseText (core/json.h), but of a top-level object only the members named in `keep` are built, in the
// text's order; every other member is read (the text must still be JSON) and dropped. Another top-level value is
// built whole.
std::optional<Json> parseKeeping(const char *first, const char *last, const std::vector<std::string_view> &keep);

} // namespace json
