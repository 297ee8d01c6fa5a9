// The named parameters of a catalogue entry's SQL text: each :NAME outside
// quoted text and comments becomes a ? for the engine, and its name is kept in
// order of appearance so that values set by name reach the right marker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text with ? in place of each :NAME; the names, in upper case, are
// appended to `nomes` in order (a name used twice appears twice).
std::string TrocaParametros(std::string_view sql, std::vector<std::string>& nomes);

// Upper case of the ASCII letters, as parameter names are compared.
std::string MaiusculasAscii(std::string_view texto);
