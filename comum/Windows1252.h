// Windows-1252, the code page of the Sintegra file and of older configuration
// files: the one table of it for the whole program.
#pragma once

#include <string>
#include <string_view>

// Appends the Windows-1252 form of a UTF-8 text to `saida`. A character that
// Windows-1252 cannot hold, and a byte that is not valid UTF-8, become "?".
// Control characters (line breaks, tabs) become blanks, so that no value can
// split a record over two lines.
void AcrescentaWindows1252(std::string_view utf8, std::string& saida);
std::string ParaWindows1252(std::string_view utf8);
// The Unicode character a Windows-1252 byte stands for: the one table of the
// code page, for whoever reads Windows-1252 text. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of
// the same number, as Windows reads them.
char32_t Windows1252ParaUnicode(unsigned char byte);
bool ByteIndefinido1252(unsigned char byte);
// Windows-1252 text as UTF-8. `indefinido`, when not 0, stands for the five
// undefined bytes (a report shows U+FFFD rather than an invisible control).
std::string Windows1252ParaUtf8(std::string_view texto, char32_t indefinido = 0);
