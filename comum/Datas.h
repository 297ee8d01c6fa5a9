// Calendar dates without a time of day, and their texts. The program's date
// text is dd/mm/aaaa, whatever the machine's settings.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

using Data = std::chrono::year_month_day;

inline Data FazData(int ano, unsigned mes, unsigned dia) {
    return Data{std::chrono::year{ano}, std::chrono::month{mes}, std::chrono::day{dia}};
}

Data PrimeiroDiaMes(Data data);
Data UltimoDiaMes(Data data);
// The days of a month (1 to 12) of a year: 28 to 31.
int DiasDoMes(int ano, int mes);
// Today, by the machine's clock and time zone.
Data Hoje();

// dd/mm/aaaa; with another separator, dd-mm-aaaa and so on.
std::string TextoData(Data data, char separador = '/');
// aaaa/mm/dd, as the Z-reduction window writes dates into SQL text.
std::string InverteData(Data data);

// Reads dd/mm/aaaa: day and month of one or two digits, the year of four,
// blanks allowed around the text and each part (a date edit's empty
// places). False when the text is not a real date.
bool LeTextoData(std::string_view texto, Data& data);
// Reads aaaa-mm-dd, the engine's own text of a date (the same rules).
bool LeDataIso(std::string_view texto, Data& data);
// Reads AAAAMMDD, the form of a date in the Sintegra file: exactly eight
// digits, nothing around them.
bool LeDataCompacta(std::string_view texto, Data& data);

// The month's name, "Janeiro" to "Dezembro" (1 to 12); empty for another number.
const char* NomeMes(int mes);
