#pragma once
// The text rules the parsers and the windows share: positions count from 1, trimming removes the
// codes 0 to 32, upper-casing touches only a-z, conversions fall back to a default.

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Characters from position `start` (1-based) on, at most `count` of them; empty when `start`
// lies beyond the end.
std::string Copy(std::string_view s, long long start, long long count = 1LL << 40);

// 1-based position of the first occurrence of `part` at or after `from`, or 0; an empty part
// never occurs.
size_t Pos(std::string_view part, std::string_view s, size_t from = 1);

// Takes the token before the first `delim` and leaves in `s` what follows it; without a
// delimiter the token is the whole text and `s` becomes empty.
std::string Fetch(std::string &s, std::string_view delim);

// A whole integer (leading blanks and a sign allowed, "$", "x" or "0x" for hexadecimal),
// else `def`.
int32_t StrToIntDef(std::string_view s, int32_t def);
int64_t StrToInt64Def(std::string_view s, int64_t def);

// As above, but raises EConvertError "'<s>' is not a valid integer value".
int32_t StrToInt(std::string_view s);

// True when `s` holds CR, LF or NUL, which would end or split a command line.
bool HasLineBreakOrNul(std::string_view s);

} // namespace text
