// How a read-only row set holds its rows: one compact array per column and a
// pool that keeps each distinct text once. No object per value, no copy when
// an array grows.
#pragma once

#include "Valor.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class TipoCampo { Texto, Inteiro, Pequeno, DataCampo, Decimal };

struct DefinicaoCampo {
    std::string nome;
    TipoCampo tipo = TipoCampo::Texto;
    int tamanho = 20;   // characters, for text
    bool fixo = false;  // fixed-length text, blank-padded to its size
    int casas = 4;      // decimal places, for decimals
};

// 10^n for the decimal places a column may declare (0 to 10).
extern const std::int64_t Potencia10[11];

// Dates are held as days since 1970-01-01.
std::int32_t DiasDesde1970(Data d);
Data DataDeDias(std::int32_t dias);

// A growing array in fixed blocks: growing never copies what is there. The
// first block grows from a few values, so that a set of a few rows (a query
// reopened for each document) holds little.
template <typename T>
class Blocos {
public:
    static constexpr std::size_t Tamanho = 4096;
    void Acrescenta(T v) {
        if (n_ < Tamanho) {
            if (n_ == capacidadePrimeiro_) CresPrimeiro();
        } else if (n_ % Tamanho == 0) {
            blocos_.push_back(std::make_unique_for_overwrite<T[]>(Tamanho));
        }
        blocos_[n_ / Tamanho][n_ % Tamanho] = v;
        ++n_;
    }
    T operator[](std::size_t i) const { return blocos_[i / Tamanho][i % Tamanho]; }
    std::size_t Quantidade() const { return n_; }
    std::size_t Bytes() const {
        return blocos_.empty() ? 0 : (capacidadePrimeiro_ + (blocos_.size() - 1) * Tamanho) * sizeof(T);
    }
    // A small first block stays for the next opening of a query reopened for
    // each document; anything larger goes.
    void Limpa() {
        n_ = 0;
        if (blocos_.size() == 1 && capacidadePrimeiro_ <= 256) return;
        blocos_.clear();
        blocos_.shrink_to_fit();
        capacidadePrimeiro_ = 0;
    }

private:
    void CresPrimeiro() {
        const std::size_t nova = capacidadePrimeiro_ == 0 ? 16 : std::min(Tamanho, capacidadePrimeiro_ * 4);
        auto bloco = std::make_unique_for_overwrite<T[]>(nova);
        for (std::size_t i = 0; i < n_; ++i) bloco[i] = blocos_[0][i];
        if (blocos_.empty()) blocos_.push_back(std::move(bloco));
        else blocos_[0] = std::move(bloco);
        capacidadePrimeiro_ = nova;
    }

    std::vector<std::unique_ptr<T[]>> blocos_;
    std::size_t n_ = 0;
    std::size_t capacidadePrimeiro_ = 0;
};

// Each distinct text once, in one block of characters; a text is known by
// its id (0 is the empty text). The table that finds a text's id is needed
// only while rows are read: Fixa lets it go.
class TextosGuardados {
public:
    TextosGuardados() { Limpa(); }
    std::uint32_t Guarda(std::string_view texto);
    std::string_view operator[](std::uint32_t id) const {
        return {caracteres_.data() + inicios_[id], inicios_[id + 1] - inicios_[id]};
    }
    void Fixa();
    std::size_t Bytes() const;
    void Limpa();

private:
    void Reindexa(std::size_t tamanho);
    std::vector<char> caracteres_;
    std::vector<std::uint32_t> inicios_;  // where each text starts; one more at the end
    std::vector<std::uint32_t> tabela_;   // open addressing: id + 1, 0 free
};

// One column's values, held in the narrowest form that holds them all: as 8-
// or 16-bit codes into the column's own table of distinct values while there
// are few, as 32-bit integers after that, as 64-bit integers when a whole
// number needs them, and as doubles when a decimal does not fit. Texts are
// held as the ids of the set's TextosGuardados, whole numbers and dates
// (days) as themselves, decimals as integers scaled by their declared places.
class ColunaCompacta {
public:
    explicit ColunaCompacta(DefinicaoCampo def);

    const DefinicaoCampo& Definicao() const { return def_; }
    void Limpa();
    // Done reading: what only reading needs goes.
    void Fixa();
    bool Nulo(std::size_t linha) const { return linha < nulos_.size() && nulos_[linha]; }
    void MarcaNulo(std::size_t linha);
    void AcrescentaId(std::uint32_t id) { AcrescentaInteiro(id); }
    std::uint32_t Id(std::size_t linha) const { return static_cast<std::uint32_t>(Inteiro(linha)); }
    void AcrescentaInteiro(std::int64_t v);
    std::int64_t Inteiro(std::size_t linha) const {
        switch (forma_) {
            case Forma::Codigo8: return valores_[codigo8_[linha]];
            case Forma::Codigo16: return valores_[codigo16_[linha]];
            case Forma::Inteiro64: return inteiros64_[linha];
            default: return inteiros_[linha];
        }
    }
    // A decimal as a scaled integer of its declared places, or a double.
    void AcrescentaEscalado(std::int64_t valorNasCasas);
    void AcrescentaReal(double v);
    double Real(std::size_t linha) const;
    std::size_t Bytes() const;

private:
    enum class Forma { Codigo8, Codigo16, Inteiro32, Inteiro64, Real64 };
    std::size_t Quantidade() const;
    void ParaInteiros();
    void ParaInteiros64();
    void ParaReais();
    void LimpaCodigos();
    // The code of a value, new or not; false when the codes are full.
    bool Codigo(std::int64_t v, std::uint32_t& codigo);

    DefinicaoCampo def_;
    Forma forma_ = Forma::Codigo8;
    Blocos<std::uint8_t> codigo8_;
    Blocos<std::uint16_t> codigo16_;
    std::vector<std::int32_t> valores_;  // the distinct values the codes stand for
    std::vector<std::uint32_t> tabela_;  // open addressing over valores_: code + 1, 0 free
    Blocos<std::int32_t> inteiros_;
    Blocos<std::int64_t> inteiros64_;
    Blocos<double> reais_;
    std::vector<bool> nulos_;  // empty while the column has no NULL
};
