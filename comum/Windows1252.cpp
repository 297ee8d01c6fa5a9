#include "Windows1252.h"

namespace {

// Windows-1252 bytes 0x80 to 0x9F and the Unicode characters they stand for;
// the five bytes the code page leaves undefined stand for the C1 controls of
// the same number, as Windows reads them.
constexpr char32_t Faixa80[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

char Byte1252(char32_t c) {
    if (c < 0x20 || c == 0x7F) return ' ';
    if (c < 0x80) return static_cast<char>(c);
    if (c >= 0xA0 && c <= 0xFF) return static_cast<char>(c);
    if (c < 0xA0) return '?';  // C1 controls are no text of the file
    for (int i = 0; i < 32; ++i)
        if (Faixa80[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

// Decodes one UTF-8 character at s[i]; advances i. Invalid sequences give
// U+FFFD after consuming one byte.
char32_t ProximoCaractere(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extras;
    char32_t c;
    if ((b0 & 0xE0) == 0xC0) {
        extras = 1;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extras = 2;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extras = 3;
        c = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + extras >= s.size()) {  // sequence cut short
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extras; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t Minimo[4] = {0, 0x80, 0x800, 0x10000};
    if (c < Minimo[extras] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extras + 1;
    return c;
}

}  // namespace

char32_t Windows1252ParaUnicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? Faixa80[byte - 0x80] : byte;
}

bool ByteIndefinido1252(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

std::string Windows1252ParaUtf8(std::string_view texto, char32_t indefinido) {
    std::string s;
    s.reserve(texto.size() + texto.size() / 8);
    for (unsigned char b : texto) {
        const char32_t c = indefinido && ByteIndefinido1252(b) ? indefinido : Windows1252ParaUnicode(b);
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

void AcrescentaWindows1252(std::string_view utf8, std::string& saida) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The common case: a run of printable ASCII, copied as it is.
        std::size_t j = i;
        while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) >= 0x20 &&
               static_cast<unsigned char>(utf8[j]) < 0x7F)
            ++j;
        saida.append(utf8.data() + i, j - i);
        i = j;
        if (i < utf8.size()) saida.push_back(Byte1252(ProximoCaractere(utf8, i)));
    }
}

std::string ParaWindows1252(std::string_view utf8) {
    std::string s;
    s.reserve(utf8.size());
    AcrescentaWindows1252(utf8, s);
    return s;
}
