#include "Valores.h"

#include "Texto.h"

#include <cmath>

namespace {

// The integer part of a typed number: digits, or digits grouped by points in
// threes ("1.234.567"). Returns its digits.
bool ParteInteira(std::string_view s, std::string& digitos) {
    digitos.clear();
    if (s.find('.') == std::string_view::npos) {
        if (!SoDigitos(s)) return false;
        digitos = s;
        return true;
    }
    std::size_t inicio = 0;
    bool primeiro = true;
    while (true) {
        const auto ponto = s.find('.', inicio);
        const auto grupo = s.substr(inicio, ponto == std::string_view::npos ? s.size() - inicio : ponto - inicio);
        if (!SoDigitos(grupo) || (primeiro ? grupo.size() > 3 : grupo.size() != 3)) return false;
        digitos += grupo;
        primeiro = false;
        if (ponto == std::string_view::npos) return true;
        inicio = ponto + 1;
    }
}

// Digits without leading zeros; "Grande" beyond `maximoDigitos`.
LeituraNumero Numero(std::string_view digitos, std::size_t maximoDigitos, std::int64_t& valor) {
    const auto i = digitos.find_first_not_of('0');
    digitos = i == std::string_view::npos ? std::string_view() : digitos.substr(i);
    if (digitos.size() > maximoDigitos) return LeituraNumero::Grande;
    valor = 0;
    for (char c : digitos) valor = valor * 10 + (c - '0');
    return LeituraNumero::Ok;
}

}  // namespace

std::string AgrupaMilhares(std::string_view digitos) {
    std::string s;
    s.reserve(digitos.size() + digitos.size() / 3);
    for (std::size_t i = 0; i < digitos.size(); ++i) {
        if (i > 0 && (digitos.size() - i) % 3 == 0) s.push_back('.');
        s.push_back(digitos[i]);
    }
    return s;
}

std::string TextoCentavos(CentavosLongos centavos) {
    __extension__ typedef unsigned __int128 SemSinal;
    const bool negativo = centavos < 0;
    SemSinal v = negativo ? static_cast<SemSinal>(-(centavos + 1)) + 1 : static_cast<SemSinal>(centavos);
    const int centimos = static_cast<int>(v % 100);
    v /= 100;
    char texto[48];
    std::size_t n = sizeof texto;
    do {
        texto[--n] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v > 0);
    std::string r = negativo ? "-" : "";
    r += AgrupaMilhares(std::string_view(texto + n, sizeof texto - n));
    r += ',';
    r += static_cast<char>('0' + centimos / 10);
    r += static_cast<char>('0' + centimos % 10);
    return r;
}

std::int64_t CentavosDeReal(double valor) { return std::llround(valor * 100.0); }

LeituraNumero LeValorBrasileiro(std::string_view texto, std::int64_t& centavos) {
    std::string_view t = AparaBrancos(texto);
    centavos = 0;
    if (t.empty()) return LeituraNumero::Ok;
    const bool negativo = t.front() == '-';
    if (negativo) t = AparaBrancos(t.substr(1));
    const auto virgula = t.find(',');
    std::string_view inteira = t.substr(0, virgula);
    std::string_view decimais = virgula == std::string_view::npos ? std::string_view() : t.substr(virgula + 1);
    if (inteira.empty() && decimais.empty()) return LeituraNumero::Invalido;
    std::string digitos;
    if (!inteira.empty() && !ParteInteira(inteira, digitos)) return LeituraNumero::Invalido;
    if (virgula != std::string_view::npos && !SoDigitos(decimais)) return LeituraNumero::Invalido;
    // "1,230" is 1,23; "0,005" has a third decimal the field cannot keep.
    while (decimais.size() > 2 && decimais.back() == '0') decimais.remove_suffix(1);
    if (decimais.size() > 2) return LeituraNumero::CasasDemais;
    std::int64_t unidades = 0;
    if (Numero(digitos, 16, unidades) != LeituraNumero::Ok) return LeituraNumero::Grande;
    std::int64_t fracao = 0;
    for (std::size_t i = 0; i < 2; ++i) fracao = fracao * 10 + (i < decimais.size() ? decimais[i] - '0' : 0);
    centavos = unidades * 100 + fracao;
    if (negativo) centavos = -centavos;
    return LeituraNumero::Ok;
}

LeituraNumero LeInteiroBrasileiro(std::string_view texto, std::int64_t& valor) {
    std::string_view t = AparaBrancos(texto);
    valor = 0;
    if (t.empty()) return LeituraNumero::Ok;
    const bool negativo = t.front() == '-';
    if (negativo) t = AparaBrancos(t.substr(1));
    std::string digitos;
    if (!ParteInteira(t, digitos)) return LeituraNumero::Invalido;
    if (Numero(digitos, 18, valor) != LeituraNumero::Ok) return LeituraNumero::Grande;
    if (negativo) valor = -valor;
    return LeituraNumero::Ok;
}
