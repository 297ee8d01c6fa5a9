#include "ColunaCompacta.h"

#include <climits>
#include <cstring>

const std::int64_t Potencia10[11] = {1,       10,       100,       1000,       10000,        100000,
                                     1000000, 10000000, 100000000, 1000000000, 10000000000LL};

std::int32_t DiasDesde1970(Data d) {
    return static_cast<std::int32_t>(std::chrono::sys_days(d).time_since_epoch().count());
}

Data DataDeDias(std::int32_t dias) { return Data{std::chrono::sys_days{std::chrono::days{dias}}}; }

namespace {

// A power of two at least twice `n`: an open table at most half full.
std::size_t TamanhoTabela(std::size_t n) {
    std::size_t t = 64;
    while (t < 2 * n) t *= 2;
    return t;
}

std::uint32_t Espalha(std::uint64_t h) { return static_cast<std::uint32_t>((h * 0x9E3779B97F4A7C15ULL) >> 32); }

// Eight bytes at a time, each word mixed in by a multiplication; Espalha
// mixes the result again before it picks a slot.
std::uint64_t Resumo(std::string_view t) {
    std::uint64_t h = t.size() * 0x9E3779B97F4A7C15ULL;
    const char* p = t.data();
    std::size_t n = t.size();
    auto mistura = [&h](std::uint64_t palavra) {
        h = (h ^ palavra) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t palavra;
        std::memcpy(&palavra, p, 8);
        mistura(palavra);
    }
    if (n > 0) {
        std::uint64_t palavra = 0;
        std::memcpy(&palavra, p, n);
        mistura(palavra);
    }
    return h;
}

// A block that held many values is given back; a small one is kept for the
// next opening, as a query reopened for each document needs.
template <typename V>
void Esvazia(V& v) {
    if (v.capacity() * sizeof(typename V::value_type) > 65536) V().swap(v);
    else v.clear();
}

}  // namespace

// ---------------------------------------------------------------- TextosGuardados

std::uint32_t TextosGuardados::Guarda(std::string_view texto) {
    if (tabela_.size() < 2 * inicios_.size()) Reindexa(TamanhoTabela(inicios_.size()));
    const std::size_t mascara = tabela_.size() - 1;
    for (std::size_t i = Espalha(Resumo(texto)) & mascara;; i = (i + 1) & mascara) {
        const std::uint32_t marca = tabela_[i];
        if (marca == 0) {
            const auto id = static_cast<std::uint32_t>(inicios_.size() - 1);
            caracteres_.insert(caracteres_.end(), texto.begin(), texto.end());
            inicios_.push_back(static_cast<std::uint32_t>(caracteres_.size()));
            tabela_[i] = id + 1;
            return id;
        }
        if ((*this)[marca - 1] == texto) return marca - 1;
    }
}

void TextosGuardados::Reindexa(std::size_t tamanho) {
    tabela_.assign(tamanho, 0);
    const std::size_t mascara = tamanho - 1;
    for (std::uint32_t id = 0; id + 1 < inicios_.size(); ++id) {
        std::size_t i = Espalha(Resumo((*this)[id])) & mascara;
        while (tabela_[i] != 0) i = (i + 1) & mascara;
        tabela_[i] = id + 1;
    }
}

void TextosGuardados::Fixa() {
    if (tabela_.capacity() * sizeof(std::uint32_t) > 65536) std::vector<std::uint32_t>().swap(tabela_);
    if (caracteres_.capacity() > 65536) caracteres_.shrink_to_fit();
    if (inicios_.capacity() > 16384) inicios_.shrink_to_fit();
}

std::size_t TextosGuardados::Bytes() const {
    return caracteres_.capacity() + (inicios_.capacity() + tabela_.capacity()) * sizeof(std::uint32_t);
}

void TextosGuardados::Limpa() {
    Esvazia(caracteres_);
    Esvazia(inicios_);
    Esvazia(tabela_);
    tabela_.clear();
    inicios_.push_back(0);
    Guarda("");
}

// ---------------------------------------------------------------- ColunaCompacta

ColunaCompacta::ColunaCompacta(DefinicaoCampo def) : def_(std::move(def)) { Limpa(); }

void ColunaCompacta::LimpaCodigos() {
    codigo8_.Limpa();
    codigo16_.Limpa();
    Esvazia(valores_);
    Esvazia(tabela_);
}

void ColunaCompacta::Limpa() {
    LimpaCodigos();
    inteiros_.Limpa();
    inteiros64_.Limpa();
    reais_.Limpa();
    nulos_.clear();
    nulos_.shrink_to_fit();
    forma_ = Forma::Codigo8;
}

void ColunaCompacta::Fixa() {
    if (tabela_.capacity() * sizeof(std::uint32_t) > 65536) std::vector<std::uint32_t>().swap(tabela_);
}

void ColunaCompacta::MarcaNulo(std::size_t linha) {
    if (nulos_.size() <= linha) nulos_.resize(linha + 1, false);
    nulos_[linha] = true;
}

std::size_t ColunaCompacta::Quantidade() const {
    switch (forma_) {
        case Forma::Codigo8: return codigo8_.Quantidade();
        case Forma::Codigo16: return codigo16_.Quantidade();
        case Forma::Inteiro32: return inteiros_.Quantidade();
        case Forma::Inteiro64: return inteiros64_.Quantidade();
        case Forma::Real64: return reais_.Quantidade();
    }
    return 0;
}

bool ColunaCompacta::Codigo(std::int64_t grande, std::uint32_t& codigo) {
    const auto v = static_cast<std::int32_t>(grande);
    const std::size_t cabem = std::min<std::size_t>(valores_.size() + 1, 65536);
    if (tabela_.size() < 2 * cabem) {
        // The table grows with the values (and is built again if it was let go).
        tabela_.assign(TamanhoTabela(cabem), 0);
        const std::size_t mascara = tabela_.size() - 1;
        for (std::uint32_t k = 0; k < valores_.size(); ++k) {
            std::size_t i = Espalha(static_cast<std::uint32_t>(valores_[k])) & mascara;
            while (tabela_[i] != 0) i = (i + 1) & mascara;
            tabela_[i] = k + 1;
        }
    }
    const std::size_t mascara = tabela_.size() - 1;
    for (std::size_t i = Espalha(static_cast<std::uint32_t>(v)) & mascara;; i = (i + 1) & mascara) {
        const std::uint32_t marca = tabela_[i];
        if (marca == 0) {
            if (valores_.size() == 65536) return false;
            codigo = static_cast<std::uint32_t>(valores_.size());
            valores_.push_back(v);
            tabela_[i] = codigo + 1;
            return true;
        }
        if (valores_[marca - 1] == v) {
            codigo = marca - 1;
            return true;
        }
    }
}

// Too many distinct values for codes: the values themselves.
void ColunaCompacta::ParaInteiros() {
    const std::size_t n = Quantidade();
    for (std::size_t i = 0; i < n; ++i) inteiros_.Acrescenta(static_cast<std::int32_t>(Inteiro(i)));
    LimpaCodigos();
    forma_ = Forma::Inteiro32;
}

// A whole number that does not fit in 32 bits: every value in 64 bits.
void ColunaCompacta::ParaInteiros64() {
    const std::size_t n = Quantidade();
    for (std::size_t i = 0; i < n; ++i) inteiros64_.Acrescenta(Inteiro(i));
    LimpaCodigos();
    inteiros_.Limpa();
    forma_ = Forma::Inteiro64;
}

void ColunaCompacta::ParaReais() {
    const std::size_t n = Quantidade();
    const double escala = static_cast<double>(Potencia10[def_.casas]);
    for (std::size_t i = 0; i < n; ++i) reais_.Acrescenta(static_cast<double>(Inteiro(i)) / escala);
    LimpaCodigos();
    inteiros_.Limpa();
    inteiros64_.Limpa();
    forma_ = Forma::Real64;
}

void ColunaCompacta::AcrescentaInteiro(std::int64_t v) {
    switch (forma_) {
        case Forma::Inteiro64: inteiros64_.Acrescenta(v); return;
        case Forma::Real64:
            reais_.Acrescenta(static_cast<double>(v) / static_cast<double>(Potencia10[def_.casas]));
            return;
        default: break;
    }
    if (v < INT32_MIN || v > INT32_MAX) {
        ParaInteiros64();
        inteiros64_.Acrescenta(v);
        return;
    }
    if (forma_ == Forma::Codigo8 || forma_ == Forma::Codigo16) {
        // Sorted results repeat a value row after row: the previous row's code
        // is tried before the table.
        const std::size_t n = Quantidade();
        if (n > 0) {
            const std::uint32_t anterior = forma_ == Forma::Codigo8 ? codigo8_[n - 1] : codigo16_[n - 1];
            if (valores_[anterior] == v) {
                if (forma_ == Forma::Codigo8) codigo8_.Acrescenta(static_cast<std::uint8_t>(anterior));
                else codigo16_.Acrescenta(static_cast<std::uint16_t>(anterior));
                return;
            }
        }
        std::uint32_t codigo;
        if (Codigo(v, codigo)) {
            if (forma_ == Forma::Codigo8 && codigo > 0xFF) {
                for (std::size_t k = 0; k < codigo8_.Quantidade(); ++k) codigo16_.Acrescenta(codigo8_[k]);
                codigo8_.Limpa();
                forma_ = Forma::Codigo16;
            }
            if (forma_ == Forma::Codigo8) codigo8_.Acrescenta(static_cast<std::uint8_t>(codigo));
            else codigo16_.Acrescenta(static_cast<std::uint16_t>(codigo));
            return;
        }
        ParaInteiros();
    }
    inteiros_.Acrescenta(static_cast<std::int32_t>(v));
}

void ColunaCompacta::AcrescentaReal(double v) {
    if (forma_ != Forma::Real64) ParaReais();
    reais_.Acrescenta(v);
}

void ColunaCompacta::AcrescentaEscalado(std::int64_t v) {
    if (forma_ != Forma::Real64 && v >= INT32_MIN && v <= INT32_MAX) AcrescentaInteiro(v);
    else AcrescentaReal(static_cast<double>(v) / static_cast<double>(Potencia10[def_.casas]));
}

double ColunaCompacta::Real(std::size_t linha) const {
    // An integer divided by an exact power of ten is the double nearest to the
    // decimal value, as the database's scaled integer read directly would be.
    if (forma_ == Forma::Real64) return reais_[linha];
    return static_cast<double>(Inteiro(linha)) / static_cast<double>(Potencia10[def_.casas]);
}

std::size_t ColunaCompacta::Bytes() const {
    return codigo8_.Bytes() + codigo16_.Bytes() + inteiros_.Bytes() + inteiros64_.Bytes() + reais_.Bytes() +
           valores_.capacity() * sizeof(std::int32_t) + tabela_.capacity() * sizeof(std::uint32_t) +
           nulos_.capacity() / 8;
}
