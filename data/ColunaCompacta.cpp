#include "ColunaCompacta.h"

#include <climits>

const std::int64_t Potencia10[11] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                     100000000, 1000000000, 10000000000LL};

std::int32_t DiasDesde1970(Data d) {
    return static_cast<std::int32_t>(std::chrono::sys_days(d).time_since_epoch().count());
}

Data DataDeDias(std::int32_t dias) { return Data{std::chrono::sys_days{std::chrono::days{dias}}}; }

// ---------------------------------------------------------------- TextosGuardados

std::uint32_t TextosGuardados::Guarda(std::string_view texto) {
    if (auto i = ids_.find(texto); i != ids_.end()) return i->second;
    const auto id = static_cast<std::uint32_t>(textos_.size());
    textos_.emplace_back(texto);
    ids_.emplace(std::string_view(textos_.back()), id);
    return id;
}

std::size_t TextosGuardados::Bytes() const {
    std::size_t bytes = ids_.size() * 48;
    for (const auto& s : textos_) bytes += sizeof(std::string) + (s.size() > 15 ? s.capacity() + 1 : 0);
    return bytes;
}

void TextosGuardados::Limpa() {
    textos_.clear();
    textos_.shrink_to_fit();
    ids_ = {};
    Guarda("");
}

// ---------------------------------------------------------------- ColunaCompacta

ColunaCompacta::ColunaCompacta(DefinicaoCampo def) : def_(std::move(def)) { Limpa(); }

void ColunaCompacta::Limpa() {
    id16_.Limpa();
    id32_.Limpa();
    codigo8_.Limpa();
    codigo16_.Limpa();
    valores_.clear();
    valores_.shrink_to_fit();
    codigos_ = {};
    inteiros_.Limpa();
    inteiros64_.Limpa();
    reais_.Limpa();
    nulos_.clear();
    nulos_.shrink_to_fit();
    forma_ = def_.tipo == TipoCampo::Texto ? Forma::Id16 : Forma::Codigo8;
}

void ColunaCompacta::MarcaNulo(std::size_t linha) {
    if (nulos_.size() <= linha) nulos_.resize(linha + 1, false);
    nulos_[linha] = true;
}

void ColunaCompacta::AcrescentaId(std::uint32_t id) {
    if (forma_ == Forma::Id16 && id > 0xFFFF) {
        for (std::size_t i = 0; i < id16_.Quantidade(); ++i) id32_.Acrescenta(id16_[i]);
        id16_.Limpa();
        forma_ = Forma::Id32;
    }
    if (forma_ == Forma::Id16)
        id16_.Acrescenta(static_cast<std::uint16_t>(id));
    else
        id32_.Acrescenta(id);
}

std::size_t ColunaCompacta::Quantidade() const {
    switch (forma_) {
        case Forma::Codigo8: return codigo8_.Quantidade();
        case Forma::Codigo16: return codigo16_.Quantidade();
        case Forma::Inteiro32: return inteiros_.Quantidade();
        case Forma::Inteiro64: return inteiros64_.Quantidade();
        case Forma::Real64: return reais_.Quantidade();
        default: return 0;
    }
}

std::int64_t ColunaCompacta::Inteiro(std::size_t linha) const {
    switch (forma_) {
        case Forma::Codigo8: return valores_[codigo8_[linha]];
        case Forma::Codigo16: return valores_[codigo16_[linha]];
        case Forma::Inteiro64: return inteiros64_[linha];
        default: return inteiros_[linha];
    }
}

// Too many distinct values for codes: the values themselves.
void ColunaCompacta::ParaInteiros() {
    const std::size_t n = Quantidade();
    for (std::size_t i = 0; i < n; ++i) inteiros_.Acrescenta(static_cast<std::int32_t>(Inteiro(i)));
    codigo8_.Limpa();
    codigo16_.Limpa();
    valores_.clear();
    valores_.shrink_to_fit();
    codigos_ = {};
    forma_ = Forma::Inteiro32;
}

// A whole number that does not fit in 32 bits: every value in 64 bits.
void ColunaCompacta::ParaInteiros64() {
    const std::size_t n = Quantidade();
    for (std::size_t i = 0; i < n; ++i) inteiros64_.Acrescenta(Inteiro(i));
    codigo8_.Limpa();
    codigo16_.Limpa();
    inteiros_.Limpa();
    valores_.clear();
    valores_.shrink_to_fit();
    codigos_ = {};
    forma_ = Forma::Inteiro64;
}

void ColunaCompacta::AcrescentaInteiro(std::int64_t grande) {
    if (forma_ == Forma::Inteiro64) {
        inteiros64_.Acrescenta(grande);
        return;
    }
    if (grande < INT32_MIN || grande > INT32_MAX) {
        if (forma_ == Forma::Real64) {
            AcrescentaReal(static_cast<double>(grande) / static_cast<double>(Potencia10[def_.casas]));
            return;
        }
        ParaInteiros64();
        inteiros64_.Acrescenta(grande);
        return;
    }
    const auto v = static_cast<std::int32_t>(grande);
    if (forma_ == Forma::Codigo8 || forma_ == Forma::Codigo16) {
        auto i = codigos_.find(v);
        if (i == codigos_.end()) {
            if (valores_.size() == 256 && forma_ == Forma::Codigo8) {
                for (std::size_t k = 0; k < codigo8_.Quantidade(); ++k) codigo16_.Acrescenta(codigo8_[k]);
                codigo8_.Limpa();
                forma_ = Forma::Codigo16;
            }
            if (valores_.size() == 65536) {
                ParaInteiros();
            } else {
                i = codigos_.emplace(v, static_cast<std::uint16_t>(valores_.size())).first;
                valores_.push_back(v);
            }
        }
        if (forma_ == Forma::Codigo8) {
            codigo8_.Acrescenta(static_cast<std::uint8_t>(i->second));
            return;
        }
        if (forma_ == Forma::Codigo16) {
            codigo16_.Acrescenta(i->second);
            return;
        }
    }
    if (forma_ == Forma::Real64) {
        reais_.Acrescenta(static_cast<double>(v) / static_cast<double>(Potencia10[def_.casas]));
        return;
    }
    inteiros_.Acrescenta(v);
}

void ColunaCompacta::AcrescentaReal(double v) {
    if (forma_ != Forma::Real64) {
        const std::size_t n = Quantidade();
        const double escala = static_cast<double>(Potencia10[def_.casas]);
        for (std::size_t i = 0; i < n; ++i) reais_.Acrescenta(static_cast<double>(Inteiro(i)) / escala);
        codigo8_.Limpa();
        codigo16_.Limpa();
        inteiros_.Limpa();
        inteiros64_.Limpa();
        valores_.clear();
        codigos_ = {};
        forma_ = Forma::Real64;
    }
    reais_.Acrescenta(v);
}

void ColunaCompacta::AcrescentaEscalado(std::int64_t v) {
    if (forma_ != Forma::Real64 && v >= INT32_MIN && v <= INT32_MAX)
        AcrescentaInteiro(static_cast<std::int32_t>(v));
    else
        AcrescentaReal(static_cast<double>(v) / static_cast<double>(Potencia10[def_.casas]));
}

double ColunaCompacta::Real(std::size_t linha) const {
    // An integer divided by an exact power of ten is the double nearest to the
    // decimal value, as the database's scaled integer read directly would be.
    if (forma_ == Forma::Real64) return reais_[linha];
    return static_cast<double>(Inteiro(linha)) / static_cast<double>(Potencia10[def_.casas]);
}

std::size_t ColunaCompacta::Bytes() const {
    return id16_.Bytes() + id32_.Bytes() + codigo8_.Bytes() + codigo16_.Bytes() + inteiros_.Bytes() +
           inteiros64_.Bytes() + reais_.Bytes() + valores_.capacity() * 4 + codigos_.size() * 24 +
           nulos_.capacity() / 8;
}
