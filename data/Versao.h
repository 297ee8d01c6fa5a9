// The program's version as the programs show and compare it (the note itself
// and its reading: LeVersaoDoArquivo, Sistema.h).
#pragma once

#include "Sistema.h"

#include <string>

// The version of the program file `NomeExecutavel` in `pasta` (the executable's
// folder when empty), its name matched without regard to case and with or
// without the ".EXE" ending: "major.minor.release", plus ".build" when `Tipo`
// is "BUILD" in any case. "0.0.0" (".0") when the file holds no version.
std::string GetBuildInfo(const std::string& NomeExecutavel, const std::string& Tipo, const std::string& pasta = {});
