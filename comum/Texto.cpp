#include "Texto.h"

namespace {

constexpr std::string_view Brancos = " \t\r\n\f\v";

std::string_view Apara(std::string_view texto, std::string_view brancos) {
    const auto inicio = texto.find_first_not_of(brancos);
    if (inicio == std::string_view::npos) return {};
    return texto.substr(inicio, texto.find_last_not_of(brancos) - inicio + 1);
}

}  // namespace

std::string_view AparaEspacos(std::string_view texto) { return Apara(texto, " "); }

void AparaEspacosEm(std::string& texto) {
    const auto fim = texto.find_last_not_of(' ');
    if (fim == std::string::npos) {
        texto.clear();
        return;
    }
    texto.resize(fim + 1);
    texto.erase(0, texto.find_first_not_of(' '));
}

std::string_view AparaBrancos(std::string_view texto) { return Apara(texto, Brancos); }

bool SoDigitos(std::string_view texto) {
    for (char c : texto)
        if (c < '0' || c > '9') return false;
    return !texto.empty();
}

bool SoEspacos(std::string_view texto) { return texto.find_first_not_of(' ') == std::string_view::npos; }
