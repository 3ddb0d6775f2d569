#pragma once
// Which reply codes can answer which command, after the command-reply sequences of the FTP
// standard. The reply reader uses it to tell a command's own reply from one the server owed
// before or sent unasked, whenever that reply arrives.

#include <string>

// Whether a reply with `code` can answer the command line `command` (empty: the greeting). A code
// that several commands share (200, 202, 250, 4xx, 5xx, ...) answers every command, and so does
// any code to a command the rules do not know (SITE or OPEN to a proxy, say).
bool ReplyCanAnswer(const std::string &command, int code);
