#include "TextRules.h"

#include "Exceptions.h"

#include <limits>

namespace text {
namespace {

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

// Parses the whole of `s` as an integer of at most `max` magnitude; false when it is not one.
bool ParseInteger(std::string_view s, int64_t min, int64_t max, int64_t &out)
{
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return false;
    // Accumulate as a negative number so that the minimum of the type fits.
    int64_t value = 0;
    const int64_t limit = negative ? min : -max;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (value < (limit + digit) / base)
            return false;
        value = value * base - digit;
        if (value < limit)
            return false;
    }
    out = negative ? value : -value;
    return true;
}

} // namespace

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string TrimLeft(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

std::string UpperCase(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LowerCase(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string Copy(std::string_view s, long long start, long long count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || static_cast<unsigned long long>(start) > s.size())
        return {};
    return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

size_t Pos(std::string_view part, std::string_view s, size_t from)
{
    if (part.empty() || from < 1 || from > s.size())
        return 0;
    const size_t p = s.find(part, from - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string Fetch(std::string &s, std::string_view delim)
{
    const size_t p = delim.empty() ? std::string::npos : s.find(delim);
    if (p == std::string::npos) {
        std::string token;
        token.swap(s);
        return token;
    }
    std::string token = s.substr(0, p);
    s.erase(0, p + delim.size());
    return token;
}

int32_t StrToIntDef(std::string_view s, int32_t def)
{
    int64_t v;
    if (!ParseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return def;
    return static_cast<int32_t>(v);
}

int64_t StrToInt64Def(std::string_view s, int64_t def)
{
    int64_t v;
    if (!ParseInteger(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), v))
        return def;
    return v;
}

int32_t StrToInt(std::string_view s)
{
    int64_t v;
    if (!ParseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return static_cast<int32_t>(v);
}

bool HasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace text
