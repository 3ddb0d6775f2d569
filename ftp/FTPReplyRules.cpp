#include "FTPReplyRules.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{

// The commands this engine sends whose answers the standard lists; the greeting is "".
constexpr std::array<std::string_view, 25> kKnownCommands = {
    "",     "USER", "PASS", "CWD",  "CDUP", "PWD",  "MKD",  "RMD",  "DELE", "RNFR", "RNTO", "TYPE", "SYST",
    "PASV", "PORT", "REST", "RETR", "STOR", "STOU", "APPE", "LIST", "NLST", "ABOR", "QUIT", "NOOP"};

// The commands that open a data connection: the only ones with preliminary replies, and, with
// ABOR, the only ones that a transfer's closing reply (225, 226) answers.
constexpr std::array<std::string_view, 6> kTransferCommands = {"RETR", "STOR", "STOU",
                                                               "APPE", "LIST", "NLST"};

// Codes that only one or two commands can get. Every code not named here, nor preliminary, nor
// 225 or 226, answers any command.
struct TExclusiveCode {
    int Code;
    std::string_view First;
    std::string_view Second; // "" where only one command gets it
};

constexpr std::array<TExclusiveCode, 8> kExclusiveCodes = {{
    {120, "", ""}, // only the greeting: "service ready in a while"
    {220, "", ""}, // only the greeting
    {221, "QUIT", ""},
    {227, "PASV", ""},
    {257, "PWD", "MKD"},
    {331, "USER", "PASS"},
    {332, "USER", "PASS"},
    {350, "REST", "RNFR"},
}};

bool IsTransferCommand(std::string_view word)
{
    return std::find(kTransferCommands.begin(), kTransferCommands.end(), word) != kTransferCommands.end();
}

} // namespace

bool ReplyCanAnswer(const std::string &command, int code)
{
    const std::string_view line(command);
    const std::string_view word = line.substr(0, line.find(' '));
    if (std::find(kKnownCommands.begin(), kKnownCommands.end(), word) == kKnownCommands.end())
        return true;
    const bool preliminary = code >= 100 && code < 200;
    if (preliminary && IsTransferCommand(word))
        return true;
    if (code == 225 || code == 226)
        return IsTransferCommand(word) || word == "ABOR";
    for (const TExclusiveCode &exclusive : kExclusiveCodes)
        if (exclusive.Code == code)
            return word == exclusive.First || (!exclusive.Second.empty() && word == exclusive.Second);
    return !preliminary;
}
