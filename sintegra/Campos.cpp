/*
 * Assembles fixed-width records of TamanhoLinha characters, one field at a time from the left, and
 * formats the values that go into them. Linha::Reserva is the single place that advances the write
 * position and hands out room for the next field; every field writer goes through it. Amounts are
 * turned into digits in one of two ways: a fast integer path (ArredondaLonge) when the scaled
 * value is clearly away from a rounding tie, otherwise by rounding the 15-significant-digit form
 * in DigitosValor. Any value a field cannot hold is refused through Recusa before room is
 * reserved, so the positions in the error are those of that field.
 */
#include "Campos.h"

#include "Sintegra.h"
#include "Valores.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sintegra {

namespace {

// 10^0 through 10^19, all of which fit in uint64. The table is indexed by decimais in
// ArredondaLonge, by largura in Valor and by -k in DigitosValor, so each of these indices must be
// in 0..19.
constexpr std::uint64_t Potencia10[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// "00" to "99", the two digits of each number below 100 side by side.
constexpr char Pares[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// |valor| × 10^decimais rounded to the nearest integer, when that value is
// clearly away from a tie: then rounding the binary value and rounding its
// 15-digit form give the same integer. Returns false near a tie (or for huge
// values), where only the 15-digit form decides.
bool ArredondaLonge(double valor, int decimais, std::uint64_t& resultado) {
    const double x = valor * static_cast<double>(Potencia10[decimais]);
    // The negated comparison also rejects NaN. 4e15 is below 2^53, so every integer up to x is
    // exact as a double.
    if (!(x < 4e15)) return false;
    // x is not negative and below 2^53: truncation is its floor, exactly.
    const auto inteiro = static_cast<std::uint64_t>(x);
    const double fracao = x - static_cast<double>(inteiro);
    // The tolerance is relative (1e-14 of x) plus absolute (1e-9). For 2.675 with 2 decimals, x is
    // about 267.5, so fracao falls inside the band and the slow path decides (it gives 268).
    if (std::fabs(fracao - 0.5) <= x * 1e-14 + 1e-9) return false;
    // For 3.14159 with 2 decimals, x = 314.159, inteiro = 314 and fracao = 0.159, so the result is
    // 314.
    resultado = inteiro + (fracao > 0.5 ? 1 : 0);
    return true;
}

}  // namespace

// Never fails: a non-finite value becomes 0, and the sign is dropped.
int DigitosValor(double valor, int decimais, char* saida) {
    if (!std::isfinite(valor)) valor = 0;
    valor = std::fabs(valor);
    // Away from a tie the binary value decides as well as its 15-digit form.
    char numero[400];
    // n stays -1 when the fast path declines, which selects the decimal-text path.
    int n = -1;
    std::uint64_t rapido;
    if (ArredondaLonge(valor, decimais, rapido))
        n = static_cast<int>(std::to_chars(numero, numero + 40, rapido).ptr - numero);
    if (n < 0) {
        // The value as a person reads it: 15 significant digits, d.ddddddddddddddde±X.
        // A field that asks for more digits than that (10^15 units of its last
        // decimal and up) gets the shortest form that reads back as the same
        // value, so that a digit typed in is neither lost nor made up.
        const bool muitosDigitos = valor * static_cast<double>(Potencia10[decimais]) >= 1e15;
        char texto[40];
        const auto r = muitosDigitos
                           ? std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::scientific)
                           : std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::scientific, 14);
        std::uint64_t digitos = 0;
        int significativos = 0;
        const char* p = texto;
        // Collects the mantissa digits before 'e', skipping the point. At most 17 digits, so
        // digitos fits in uint64.
        for (; p < r.ptr && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') {
                digitos = digitos * 10 + static_cast<unsigned>(*p - '0');
                ++significativos;
            }
        int expoente = 0;
        // The scientific form always carries a signed exponent. from_chars accepts '-' but not
        // '+', so the '+' is skipped.
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, expoente);
        // valor = digitos * 10^(expoente - significativos + 1); the result is
        // valor * 10^decimais.
        const int k = expoente - significativos + 1 + decimais;
        if (k >= 0) {
            n = static_cast<int>(std::to_chars(numero, numero + 40, digitos).ptr - numero);
            // A zero mantissa is written as a single '0'. The padding below supplies the integer
            // digit.
            if (digitos != 0) {
                // The largest double gives at most 17 digits plus about 311 zeros, which fits in
                // the 400-byte numero.
                std::memset(numero + n, '0', static_cast<std::size_t>(k));
                n += k;
            }
        } else {
            std::uint64_t inteiro = 0;
            // When -k is 20 or more, digitos (under 10^17) is below half of 10^-k, so the result
            // stays 0.
            if (-k < 20) {
                const std::uint64_t divisor = Potencia10[-k];
                inteiro = digitos / divisor;
                const std::uint64_t resto = digitos % divisor;
                // Compares 2·resto with divisor without risking overflow.
                if (resto >= divisor - resto) ++inteiro;  // halves away from zero
            }
            n = static_cast<int>(std::to_chars(numero, numero + 40, inteiro).ptr - numero);
        }
    }
    // At least one integer digit before the implied decimals.
    const int minimo = decimais + 1;
    int total = 0;
    while (n + total < minimo) saida[total++] = '0';
    std::memcpy(saida + total, numero, static_cast<std::size_t>(n));
    return total + n;
}

void TiraPontuacao(std::string& texto) {
    // Only these six characters are removed; letters, spaces and other symbols stay.
    std::erase_if(texto, [](char c) { return c == '.' || c == ',' || c == '-' || c == '_' || c == '|' || c == '/'; });
}

void SoDigitos(std::string& texto) {
    std::erase_if(texto, [](char c) { return c < '0' || c > '9'; });
}

void UltimosCaracteres(std::string& texto, std::size_t quantos) {
    // Keeps the tail: "12345678" with quantos 4 becomes "5678". Shorter text is unchanged.
    if (texto.size() > quantos) texto.erase(0, texto.size() - quantos);
}

namespace {

// The largest amount a field holds: 99.999.999.999,99 for 13 with 2 decimals.
std::string MaiorValor(int largura, int decimais) {
    // Assumes largura > decimais, since the integer part has largura - decimais nines.
    return AgrupaMilhares(std::string(static_cast<std::size_t>(largura - decimais), '9')) + "," +
           std::string(static_cast<std::size_t>(decimais), '9');
}

std::string MaiorInteiro(int largura) { return std::string(static_cast<std::size_t>(largura), '9'); }

}  // namespace

std::string TextoValor(double valor, int decimais) {
    if (std::isnan(valor)) return "NaN";
    if (std::isinf(valor)) return valor < 0 ? "-infinito" : "infinito";
    char texto[80];
    const double absoluto = std::fabs(valor);
    // From 1e18 up, scientific form with 15 significant digits and a decimal comma, without
    // grouping.
    if (absoluto >= 1e18) {
        const auto fim = std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::scientific, 14).ptr;
        std::string s(texto, fim);
        std::replace(s.begin(), s.end(), '.', ',');
        return s;
    }
    int casas = decimais;
    // 15 significant digits: for 1234.56, floor(log10) is 3, so casas is 11. The value is clamped
    // to the range decimais..20.
    if (absoluto > 0) casas = std::clamp(14 - static_cast<int>(std::floor(std::log10(absoluto))), decimais, 20);
    const auto fim = std::to_chars(texto, texto + sizeof texto, absoluto, std::chars_format::fixed, casas).ptr;
    std::string_view numero(texto, static_cast<std::size_t>(fim - texto));
    const auto ponto = numero.find('.');
    std::string_view inteiros = numero.substr(0, ponto);
    std::string_view fracao = ponto == std::string_view::npos ? std::string_view{} : numero.substr(ponto + 1);
    while (fracao.size() > static_cast<std::size_t>(decimais) && fracao.back() == '0') fracao.remove_suffix(1);
    // The sign comes from valor because the digits were formatted from absoluto.
    std::string s = valor < 0 ? "-" : "";
    s += AgrupaMilhares(inteiros);
    if (!fracao.empty()) s += "," + std::string(fracao);
    return s;
}

Linha::Linha(std::string_view registro, const std::string* referencia) : registro_(registro), referencia_(referencia) {
    // The type code fills the first positions, so field positions continue after it.
    Fixo(registro);
}

void Linha::Recusa(const char* campo, int largura, std::string valor, const std::string& problema) const {
    // Recusa is called before Reserva advances pos_, so pos_+1..pos_+largura are the 1-based
    // positions of the refused field.
    throw ErroValorCampo(std::string(registro_), campo, pos_ + 1, pos_ + largura, std::move(valor),
                         referencia_ ? *referencia_ : std::string(), problema);
}

// The two faults of the program are raised out of line, so that the checks
// cost the field rules no more than a comparison.
void Linha::AlemDaLinha() const {
    throw std::logic_error("Registro " + std::string(registro_) + ": campo além da posição 126 (erro do programa).");
}

void Linha::Incompleta() const {
    throw std::logic_error("Registro " + std::string(registro_) + " com " + std::to_string(pos_) +
                           " caracteres em vez de 126 (erro do " + "programa); a linha não foi gravada.");
}

char* Linha::Reserva(int largura) {
    // Both a negative width and a width that would pass position 126 raise std::logic_error,
    // leaving pos_ unchanged.
    if (largura < 0 || pos_ + largura > TamanhoLinha) AlemDaLinha();
    char* p = buf_ + pos_;
    pos_ += largura;
    return p;
}

Linha& Linha::Preenche(int largura, char f) {
    std::memset(Reserva(largura), f, static_cast<std::size_t>(largura));
    return *this;
}

Linha& Linha::Fixo(std::string_view constante) {
    std::memcpy(Reserva(static_cast<int>(constante.size())), constante.data(), constante.size());
    return *this;
}

Linha& Linha::Esquerda(std::string_view texto, int largura, char f) {
    char* p = Reserva(largura);
    // Longer text is cut to its first largura characters; shorter text is padded on the right with
    // f.
    const auto n = std::min<std::size_t>(texto.size(), static_cast<std::size_t>(largura));
    std::memcpy(p, texto.data(), n);
    std::memset(p + n, f, static_cast<std::size_t>(largura) - n);
    return *this;
}

Linha& Linha::Direita(std::string_view texto, int largura, char f) {
    char* p = Reserva(largura);
    const auto w = static_cast<std::size_t>(largura);
    if (texto.size() >= w) {
        // Overlong text keeps its first w characters.
        std::memcpy(p, texto.data(), w);  // the rightmost characters are lost
    } else {
        std::memset(p, f, w - texto.size());
        std::memcpy(p + (w - texto.size()), texto.data(), texto.size());
    }
    return *this;
}

Linha& Linha::Valor(const char* campo, double valor, int largura, int decimais) {
    if (!std::isfinite(valor)) Recusa(campo, largura, TextoValor(valor, decimais), "não é um número");
    // The common case: digits written straight into the field from the right.
    std::uint64_t r;
    const double absoluto = std::fabs(valor);
    // The fast path needs largura < 20 to index Potencia10 and a value that ArredondaLonge can
    // round.
    if (largura < 20 && ArredondaLonge(absoluto, decimais, r)) {
        if (r >= Potencia10[largura])
            Recusa(campo, largura, TextoValor(valor, decimais),
                   "não cabe no campo, que aceita valores até " + MaiorValor(largura, decimais));
        // Two digits at a time from the right while the value lasts, then
        // zeros: most amounts have far fewer digits than their field.
        char* p = Reserva(largura);
        int i = largura;
        // For r = 12345 and largura 6: "45" at i = 4, "23" at i = 2, '1' at i = 1, then '0' at
        // p[0], giving "012345".
        for (; r >= 100; r /= 100) {
            i -= 2;
            std::memcpy(p + i, Pares + 2 * (r % 100), 2);
        }
        if (r >= 10) {
            i -= 2;
            std::memcpy(p + i, Pares + 2 * r, 2);
        } else {
            p[--i] = static_cast<char>('0' + r);
        }
        std::memset(p, '0', static_cast<std::size_t>(i));
        return *this;
    }
    char digitos[TamanhoDigitosValor];
    const int n = DigitosValor(valor, decimais, digitos);
    // DigitosValor always gives at least decimais+1 digits, so a field with largura ≤ decimais
    // refuses every value here.
    if (n > largura)
        Recusa(campo, largura, TextoValor(valor, decimais),
               "não cabe no campo, que aceita valores até " + MaiorValor(largura, decimais));
    return Direita(std::string_view(digitos, static_cast<std::size_t>(n)), largura, '0');
}

std::string_view Linha::DigitosInteiro(const char* campo, std::int64_t valor, int largura, char* texto) const {
    // 24 bytes hold any int64 including its sign (at most 20 characters).
    const auto fim = std::to_chars(texto, texto + 24, valor).ptr;
    const std::string_view digitos(texto, static_cast<std::size_t>(fim - texto));
    // The message shows the digits with their minus sign, as the value was given.
    if (valor < 0)
        Recusa(campo, largura, std::string(digitos),
               "é negativo, e o campo só aceita números de 0 a " + MaiorInteiro(largura));
    if (digitos.size() > static_cast<std::size_t>(largura))
        Recusa(campo, largura, std::string(digitos),
               "não cabe no campo, que aceita números de 0 a " + MaiorInteiro(largura));
    return digitos;
}

Linha& Linha::Inteiro(const char* campo, std::int64_t valor, int largura) {
    char texto[24];
    return Direita(DigitosInteiro(campo, valor, largura, texto), largura, '0');
}

Linha& Linha::InteiroEsquerda(const char* campo, std::int64_t valor, int largura, char f) {
    char texto[24];
    return Esquerda(DigitosInteiro(campo, valor, largura, texto), largura, f);
}

Linha& Linha::NumeroEmTexto(const char* campo, std::string_view texto, int largura) {
    const bool negativo = !texto.empty() && texto[0] == '-';
    const std::string_view digitos = texto.substr(negativo ? 1 : 0);
    const bool numero =
        !digitos.empty() && std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Text that is not a whole number, such as "12A", is written as is under rule 2.
    if (!numero) return Direita(texto, largura, '0');
    // Leading zeros are dropped before the size check: "0007" counts as one digit.
    const auto significativos = std::min(digitos.find_first_not_of('0'), digitos.size());
    const std::string_view valor = digitos.substr(significativos);
    // "-0" or "-000" is accepted because nothing significant remains, and is written as all zeros.
    if (negativo && !valor.empty())
        Recusa(campo, largura, std::string(texto),
               "é negativo, e o campo só aceita números de 0 a " + MaiorInteiro(largura));
    if (valor.size() > static_cast<std::size_t>(largura))
        Recusa(campo, largura, std::string(texto),
               "não cabe no campo, que aceita números de 0 a " + MaiorInteiro(largura));
    return Direita(valor, largura, '0');
}

Linha& Linha::Data(std::chrono::year_month_day data) {
    char* p = Reserva(8);
    int ano = static_cast<int>(data.year());
    const unsigned mes = static_cast<unsigned>(data.month());
    const unsigned dia = static_cast<unsigned>(data.day());
    // A year outside 0..9999 is written as 0000. Month and day keep only their last two decimal
    // digits.
    if (ano < 0 || ano > 9999) ano = 0;
    p[0] = static_cast<char>('0' + ano / 1000);
    p[1] = static_cast<char>('0' + ano / 100 % 10);
    p[2] = static_cast<char>('0' + ano / 10 % 10);
    p[3] = static_cast<char>('0' + ano % 10);
    p[4] = static_cast<char>('0' + mes / 10 % 10);
    p[5] = static_cast<char>('0' + mes % 10);
    p[6] = static_cast<char>('0' + dia / 10 % 10);
    p[7] = static_cast<char>('0' + dia % 10);
    return *this;
}

}  // namespace sintegra
