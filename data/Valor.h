// A value passed to or read from the company database: nothing (NULL), an
// integer, a real number, a UTF-8 text or a calendar date.
#pragma once

#include "Datas.h"

#include <cstdint>
#include <string>
#include <variant>

using Valor = std::variant<std::monostate, std::int64_t, double, std::string, Data>;
