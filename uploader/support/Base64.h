#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Base64 of RFC 2045 (standard alphabet, "=" padding, no line breaks) for the
// Basic credentials of Auth and ProxyAuth.
class Base64
{
public:
    // Writes the NUL-terminated encoding into out. Returns 0, or -1 (writing
    // nothing) when capacity is below 4 * ceil(n / 3) + 1.
    static int Encode(const char* bytes, std::ptrdiff_t n, char* out, std::ptrdiff_t capacity);

    static std::string Encode(std::string_view bytes);
};
