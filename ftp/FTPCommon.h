#pragma once

#include <cstdint>

enum TFTPTransferType : uint8_t { ftASCII = 0, ftBinary = 1 };
