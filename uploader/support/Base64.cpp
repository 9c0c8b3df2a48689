/*
 * Encodes bytes as Base64, either into a caller's buffer or into a new string that is sized by the
 * same length rule and drops the final NUL.
 */
#include "uploader/support/Base64.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::ptrdiff_t encodedLength(std::ptrdiff_t n)
{
    // Four characters for each started group of three bytes: n of 4 gives 6 / 3 * 4 = 8.
    return (n + 2) / 3 * 4;
}

} // namespace

int Base64::Encode(const char* bytes, std::ptrdiff_t n, char* out, std::ptrdiff_t capacity)
{
    if (n < 0 || capacity < encodedLength(n) + 1)
        return -1;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    char* put = out;
    for (std::ptrdiff_t i = 0; i < n; i += 3) {
        const std::ptrdiff_t left = n - i;
        // Packs up to three bytes into 24 bits, with absent bytes as zero: "M" (0x4D) gives
        // 0x4D0000, written as "TQ" followed by one "=" for each absent byte.
        const unsigned group = (unsigned(in[i]) << 16) | (left > 1 ? unsigned(in[i + 1]) << 8 : 0) |
                               (left > 2 ? unsigned(in[i + 2]) : 0);
        *put++ = Alphabet[(group >> 18) & 0x3F];
        *put++ = Alphabet[(group >> 12) & 0x3F];
        *put++ = left > 1 ? Alphabet[(group >> 6) & 0x3F] : '=';
        *put++ = left > 2 ? Alphabet[group & 0x3F] : '=';
    }
    *put = 0;
    return 0;
}

std::string Base64::Encode(std::string_view bytes)
{
    const auto n = static_cast<std::ptrdiff_t>(bytes.size());
    std::string out(static_cast<std::size_t>(encodedLength(n) + 1), '\0');
    Encode(bytes.data(), n, out.data(), static_cast<std::ptrdiff_t>(out.size()));
    out.pop_back();
    return out;
}
