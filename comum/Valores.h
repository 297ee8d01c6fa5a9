// Amounts in the Brazilian form a person reads and types (1.234,56: the point
// groups thousands, the comma separates the cents), whatever the machine's
// locale. Amounts are integer cents: what a person types is read exactly,
// never through a binary floating point value; a double comes in only where
// the caller holds one (CentavosDeReal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Sums wider than 64 bits (the check's totals of a whole file).
__extension__ typedef __int128 CentavosLongos;

// "1.234,56", "-0,50", "0,00".
std::string TextoCentavos(CentavosLongos centavos);
// An amount kept in a double (a NUMERIC column read as a real) in cents,
// rounded half away from zero: 999,995 is 1.000,00.
std::int64_t CentavosDeReal(double valor);
// The digits of a whole number grouped by thousands with points: "1.234.567".
std::string AgrupaMilhares(std::string_view digitos);

// Reading what a person typed.
enum class LeituraNumero { Ok, Invalido, CasasDemais, Grande };
// "1.234,56", "1234,5", "0,01", "-5": cents. Empty reads as 0. A point is only
// a thousands separator (groups of three digits); at most two decimals.
LeituraNumero LeValorBrasileiro(std::string_view texto, std::int64_t& centavos);
// "1234", "1.234", "-5": a whole number. Empty reads as 0.
LeituraNumero LeInteiroBrasileiro(std::string_view texto, std::int64_t& valor);
