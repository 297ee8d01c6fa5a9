#include "Datas.h"

#include "Texto.h"

#include <ctime>

namespace {

// Two digits of a day or month, four of a year.
void Digitos(char* saida, unsigned valor, int quantos) {
    for (int i = quantos - 1; i >= 0; --i) {
        saida[i] = static_cast<char>('0' + valor % 10);
        valor /= 10;
    }
}

// A part of a date: one to `maximo` digits (exactly `maximo` when `exato`),
// with blanks around them.
bool Parte(std::string_view texto, std::size_t maximo, bool exato, int& valor) {
    texto = AparaBrancos(texto);
    if (!SoDigitos(texto) || texto.size() > maximo || (exato && texto.size() != maximo)) return false;
    valor = 0;
    for (char c : texto) valor = valor * 10 + (c - '0');
    return true;
}

// Three parts separated by `separador`: their widths as the parts' order says.
bool LeTresPartes(std::string_view texto, char separador, bool anoPrimeiro, Data& data) {
    const auto a = texto.find(separador);
    if (a == std::string_view::npos) return false;
    const auto b = texto.find(separador, a + 1);
    if (b == std::string_view::npos || texto.find(separador, b + 1) != std::string_view::npos) return false;
    const std::string_view partes[] = {texto.substr(0, a), texto.substr(a + 1, b - a - 1), texto.substr(b + 1)};
    const std::string_view ano = anoPrimeiro ? partes[0] : partes[2], dia = anoPrimeiro ? partes[2] : partes[0];
    int d, m, y;
    if (!Parte(dia, 2, false, d) || !Parte(partes[1], 2, false, m) || !Parte(ano, 4, true, y)) return false;
    if (d == 0 || m == 0) return false;
    const Data lida = FazData(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    if (!lida.ok()) return false;
    data = lida;
    return true;
}

}  // namespace

Data PrimeiroDiaMes(Data data) { return data.year() / data.month() / std::chrono::day{1}; }

Data UltimoDiaMes(Data data) {
    return Data{std::chrono::year_month_day_last{data.year(), std::chrono::month_day_last{data.month()}}};
}

int DiasDoMes(int ano, int mes) {
    return static_cast<int>(static_cast<unsigned>(UltimoDiaMes(FazData(ano, static_cast<unsigned>(mes), 1)).day()));
}

Data Hoje() {
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    return FazData(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday));
}

std::string TextoData(Data data, char separador) {
    std::string t = "dd/mm/aaaa";
    Digitos(&t[0], static_cast<unsigned>(data.day()), 2);
    Digitos(&t[3], static_cast<unsigned>(data.month()), 2);
    Digitos(&t[6], static_cast<unsigned>(static_cast<int>(data.year())), 4);
    t[2] = t[5] = separador;
    return t;
}

std::string InverteData(Data data) {
    std::string t = "aaaa/mm/dd";
    Digitos(&t[0], static_cast<unsigned>(static_cast<int>(data.year())), 4);
    Digitos(&t[5], static_cast<unsigned>(data.month()), 2);
    Digitos(&t[8], static_cast<unsigned>(data.day()), 2);
    return t;
}

bool LeTextoData(std::string_view texto, Data& data) { return LeTresPartes(texto, '/', false, data); }

bool LeDataIso(std::string_view texto, Data& data) { return LeTresPartes(texto, '-', true, data); }

bool LeDataCompacta(std::string_view texto, Data& data) {
    if (texto.size() != 8 || !SoDigitos(texto)) return false;
    int a, m, d;
    Parte(texto.substr(0, 4), 4, true, a);
    Parte(texto.substr(4, 2), 2, true, m);
    Parte(texto.substr(6, 2), 2, true, d);
    if (d == 0 || m == 0) return false;
    const Data lida = FazData(a, static_cast<unsigned>(m), static_cast<unsigned>(d));
    if (!lida.ok()) return false;
    data = lida;
    return true;
}

const char* NomeMes(int mes) {
    static const char* const meses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                        "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    return mes >= 1 && mes <= 12 ? meses[mes - 1] : "";
}
