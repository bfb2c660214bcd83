// Escaping the control bytes of a text for a message.
#include "base/escaped.h"

#include <cstddef>

std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        // The bytes c2 9b are a control and become \xc2\x9b, while c2 a9 is printable and stays; a
        // c2 that ends the text is copied.
        const bool c1 = c == 0xc2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        const int bytes = c < 0x20 || c == 0x7f ? 1 : c1 ? 2 : 0;
        if (bytes == 0) {
            out.push_back(text[i]);
            continue;
        }
        for (int b = 0; b < bytes; ++b) {
            const auto byte = static_cast<unsigned char>(text[i + b]);
            out.append("\\x").push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
        // The loop's own increment skips the last escaped byte.
        i += bytes - 1;
    }
    return out;
}
