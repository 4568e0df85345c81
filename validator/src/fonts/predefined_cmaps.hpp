// The predefined CMap resources compiled into the library: Adobe's published
// CMap texts, looked up by name, and the set of names that PDF/A-2 and PDF/A-3
// accept without embedding (ISO 32000-1, Table 118).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vornel {

namespace predefined_cmaps {

// The complete text of the predefined CMap resource of that name (without the
// leading slash, compared byte for byte), or nothing. The view refers to
// read-only data that lives as long as the process.
std::optional<std::string_view> get(std::string_view name);

// Every name that get knows, in byte order.
std::vector<std::string_view> names();

}  // namespace predefined_cmaps

namespace font_embedding {

// True exactly for the predefined CMap names of ISO 32000-1, Table 118.
bool is_pdfa_2_3_predefined_cmap(std::string_view name);

}  // namespace font_embedding

}  // namespace vornel
