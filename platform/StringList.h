#pragma once
// The few string-list operations the system needs on top of std::vector<std::string>.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Splits a text into lines: a line ends at CR, LF or CR LF, a break at the very end adds no
// empty line, and a NUL ends the text.
std::vector<std::string> SplitLines(std::string_view s);

// The value of the first "name=value" line whose name equals `name` without regard to the case
// of ASCII letters; nothing when there is none.
std::optional<std::string> ValueOf(const std::vector<std::string> &lines, std::string_view name);

} // namespace text
