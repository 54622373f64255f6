#pragma once
// Bytes from the kernel's cryptographic random source, for identifiers and sign-in secrets.
#include <cstddef>

// Fills all `Size` bytes (retrying interrupted and short reads); false when the source fails.
bool FillSecureRandom(unsigned char* Buffer, std::size_t Size);
