// Trimming and simple tests of text. Two sets of blanks, on purpose:
// - spaces only, for fixed-width fields and the padding of CHAR columns, where
//   a tab or a line break is part of the data and must stay;
// - any white space (space, tab, CR, LF, form feed, vertical tab), for what a
//   person types, the lines of a configuration file, a version note.
#pragma once

#include <string>
#include <string_view>

// Without the spaces at both ends.
std::string_view AparaEspacos(std::string_view texto);
// The same, in place: the writer's fields, without a copy.
void AparaEspacosEm(std::string& texto);
// Without any white space at both ends.
std::string_view AparaBrancos(std::string_view texto);

// Only the digits 0 to 9, and at least one.
bool SoDigitos(std::string_view texto);
// Only spaces (an empty text is blank too).
bool SoEspacos(std::string_view texto);
