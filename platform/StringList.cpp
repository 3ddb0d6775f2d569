/*
 * Splits text into lines and looks up "name=value" entries in such a list, returning copies.
 */
#include "StringList.h"

#include "TextRules.h"

namespace text {

std::vector<std::string> SplitLines(std::string_view s)
{
    const size_t nul = s.find('\0');
    if (nul != std::string_view::npos)
        s = s.substr(0, nul);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(s.substr(start));
            break;
        }
        lines.emplace_back(s.substr(start, end - start));
        // CR LF is one break, so "a\r\n\nb" gives "a", "" and "b".
        if (s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> ValueOf(const std::vector<std::string> &lines, std::string_view name)
{
    const std::string wanted = UpperCase(name);
    for (const auto &l : lines) {
        // Only the first "=" separates, so "a=b=c" has the value "b=c". Names are compared
        // untrimmed, so a blank before the "=" belongs to the name.
        const size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        if (UpperCase(std::string_view(l).substr(0, eq)) == wanted)
            return l.substr(eq + 1);
    }
    return std::nullopt;
}

} // namespace text
