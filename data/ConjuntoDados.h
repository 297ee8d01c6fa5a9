// The row sets of the data module. Every catalogue entry is a query with named
// parameters whose result is read whole into memory when the set is opened;
// callers walk it with a cursor, read its columns and search it.
//
// TConjunto is what every row set shares: the query, its parameters, the
// opening, the cursor and the columns of the current row. TConjuntoDados is
// the read-only set of the catalogue (compact column storage, index, filter,
// calculated columns); TConjuntoEditavel (ConjuntoEditavel.h) takes changes in
// memory and stores them.
//
// The declared columns are the contract with the database: a declared column
// missing from the result fails the opening with "Field '%s' not found";
// result columns that are not declared are ignored. Fixed text comes
// blank-padded to its declared size, other text is cut to it.
#pragma once

#include "ColunaCompacta.h"
#include "ConexaoSQL.h"
#include "Valor.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The first `n` characters of a UTF-8 text.
std::string_view PrimeirosCaracteres(std::string_view texto, int n);

// Column declarations as the catalogue writes them.
DefinicaoCampo Texto(std::string nome, int tamanho = 20);
DefinicaoCampo TextoFixo(std::string nome, int tamanho);
DefinicaoCampo Inteiro(std::string nome);
DefinicaoCampo Pequeno(std::string nome);
DefinicaoCampo DataCampo(std::string nome);
DefinicaoCampo Decimal(std::string nome, int casas = 4);

// A failure to turn a column's value into the type asked for.
class ErroConversao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a catalogue entry is made of: its names, its SQL text line by line and
// its declared columns.
struct EntradaCatalogo {
    std::string nomeConsulta;
    std::string nome;
    std::vector<std::string> linhasSql;
    std::vector<DefinicaoCampo> campos;
};

// Conversions of a column's value that both row sets make alike.
namespace conversao {
std::int64_t InteiroDeTexto(std::string_view texto);  // or ErroConversao
double RealDeTexto(std::string_view texto);           // or ErroConversao
Data DataDeTexto(const std::string& texto);           // dd/mm/yyyy, or ErroConversao
std::string TextoDeReal(double valor);
// Cut to the declared size, and blank-padded to it when fixed.
std::string TextoNoTamanho(const DefinicaoCampo& def, std::string_view texto);
// A value given by a caller in the form the column holds, or ErroConversao.
Valor ValorNaColuna(const DefinicaoCampo& def, const Valor& valor);
}  // namespace conversao

class TConjunto;

// A column of the current row. A NULL reads as empty text, 0 or an empty date.
class TCampo {
public:
    TCampo(const TConjunto* conjunto, int indice) : conjunto_(conjunto), indice_(indice) {}
    const std::string& Nome() const;
    int Indice() const { return indice_; }
    bool Nulo() const;
    std::string Texto() const;
    std::string_view TextoVista() const;  // valid while the row set stays open
    std::int64_t Inteiro() const;         // text is read as a whole number or fails
    double Real() const;
    Data DataValor() const;

protected:
    const TConjunto* conjunto_;
    int indice_;
};

// One row of a query's result as the engine hands it over, read column by
// column in the form the declaration asks for.
class LinhaResultado {
public:
    LinhaResultado(const std::vector<fb::ColunaResultado>& resultado, const std::vector<int>& origens,
                   const std::vector<DefinicaoCampo>& campos, const unsigned char* dados, std::size_t tamanho)
        : resultado_(resultado), origens_(origens), campos_(campos), dados_(dados), tamanho_(tamanho) {}
    // The row's buffer as the engine filled it, and its size.
    const unsigned char* Dados() const { return dados_; }
    std::size_t Tamanho() const { return tamanho_; }
    // The same columns read from another copy of a row.
    LinhaResultado ComDados(const unsigned char* dados) const {
        return LinhaResultado(resultado_, origens_, campos_, dados, tamanho_);
    }
    bool Nulo(int coluna) const;
    // The text cut to its declared size, or blank-padded to it when fixed;
    // `espaco` holds it when it had to be changed.
    std::string_view Texto(int coluna, std::string& espaco) const;
    std::int64_t Inteiro(int coluna) const;
    Data DataValor(int coluna) const;
    // A decimal as an integer scaled by its declared places, when it has one
    // exact; otherwise false and Real gives it.
    bool Escalado(int coluna, std::int64_t& valor) const;
    double Real(int coluna) const;

private:
    const fb::ColunaResultado& Origem(int coluna) const {
        return resultado_[static_cast<std::size_t>(origens_[static_cast<std::size_t>(coluna)])];
    }
    const std::vector<fb::ColunaResultado>& resultado_;
    const std::vector<int>& origens_;
    const std::vector<DefinicaoCampo>& campos_;
    const unsigned char* dados_;
    std::size_t tamanho_;
};

class TConjunto {
public:
    // `linhasSql` are joined with line breaks and sent as they stand, with each
    // :NAME turned into a parameter.
    TConjunto(std::string nomeConsulta, std::string nome, std::vector<std::string> linhasSql,
              std::vector<DefinicaoCampo> campos);
    virtual ~TConjunto();
    TConjunto(const TConjunto&) = delete;
    TConjunto& operator=(const TConjunto&) = delete;

    const std::string& Nome() const { return nome_; }
    const std::string& NomeConsulta() const { return nomeConsulta_; }
    const std::string& Sql() const { return sql_; }
    const std::vector<std::string>& NomesParametros() const { return nomesParametros_; }

    void DefineConexao(TConexaoSQL* conexao) { conexao_ = conexao; }

    // Parameters by name, without regard to case. One not set keeps the value
    // of the previous opening, or NULL.
    void Parametro(std::string_view nome, Valor valor);

    // Runs the query and reads every row of its result.
    void Abre();
    void Fecha();
    bool Ativo() const { return ativo_; }

    virtual int QuantidadeRegistros() const = 0;
    bool Vazio() const { return QuantidadeRegistros() == 0; }
    void Primeiro();
    void Proximo();
    void Ultimo();
    // Moves to the n-th row (1-based), as a grid asks for the rows it shows;
    // false, and the cursor where it was, when there is none.
    bool IrPara(int numeroRegistro);
    bool Fim() const { return fim_; }
    int NumeroRegistro() const { return cursor_ + 1; }  // 1-based

    TCampo Campo(std::string_view nome) const;
    const std::vector<DefinicaoCampo>& Campos() const { return campos_; }

    // Walks from the first row to the first whose column equals `valor`
    // (case-sensitive); stays where it was when there is none.
    bool Localiza(std::string_view campo, const Valor& valor);

    // How often the set was opened and the time those openings took (the
    // query and the fetch of every row), for the benchmark.
    int QuantidadeAberturas() const { return quantidadeAberturas_; }
    std::chrono::steady_clock::duration TempoAberturas() const { return tempoAberturas_; }

protected:
    friend class TCampo;

    // The rows of an opening, one by one; on a failure DescartaLinhas follows.
    virtual void ComecaLeitura() = 0;
    virtual void LeLinha(const LinhaResultado& linha) = 0;
    virtual void TerminaLeitura() {}
    virtual void DescartaLinhas() = 0;

    // The columns of the current row (a row set without rows reads NULLs).
    virtual bool NuloAtual(int coluna) const = 0;
    virtual std::string_view VistaAtual(int coluna) const = 0;  // text columns only
    virtual std::string TextoAtual(int coluna) const = 0;
    virtual std::int64_t InteiroAtual(int coluna) const = 0;
    virtual double RealAtual(int coluna) const = 0;
    virtual Data DataAtual(int coluna) const = 0;
    // Whether the n-th row (0-based) holds `valor` in the column.
    virtual bool IgualEm(int registro, int coluna, const Valor& valor) const = 0;
    // Whether the set holds the column's values.
    virtual bool ColunaGuardada(int /*coluna*/) const { return true; }

    // A column held only in the row set (not read from the result).
    void AcrescentaCampoProprio(DefinicaoCampo campo);
    int IndiceCampo(std::string_view nome) const;
    // The index of a column the set holds, or an error that names it.
    int IndiceCampoGuardado(std::string_view nome) const;
    void VerificaAberto() const;

    std::string nome_;
    std::vector<DefinicaoCampo> campos_;
    int cursor_ = 0;  // 0-based
    bool fim_ = true;

private:
    std::string nomeConsulta_;
    std::string sql_;                           // with ? in place of each :NAME
    std::vector<std::string> nomesParametros_;  // upper case, in order of appearance
    std::map<std::string, Valor> parametros_;
    std::size_t camposLidos_ = 0;  // the first columns come from the result
    std::vector<int> origens_;     // their index in the statement's result
    TConexaoSQL* conexao_ = nullptr;
    std::unique_ptr<fb::Comando> comando_;
    bool ativo_ = false;
    int quantidadeAberturas_ = 0;
    std::chrono::steady_clock::duration tempoAberturas_{};
};

// The read-only row set of a catalogue entry. Rows are stored compactly: one
// fixed-size slot per declared column (texts as ids into a pool that holds
// each distinct text once), no object per value.
class TConjuntoDados : public TConjunto {
public:
    using Calculo = std::function<std::string(const TConjuntoDados&)>;

    TConjuntoDados(std::string nomeConsulta, std::string nome, std::vector<std::string> linhasSql,
                   std::vector<DefinicaoCampo> campos);
    explicit TConjuntoDados(EntradaCatalogo entrada)
        : TConjuntoDados(std::move(entrada.nomeConsulta), std::move(entrada.nome), std::move(entrada.linhasSql),
                         std::move(entrada.campos)) {}
    ~TConjuntoDados() override;

    // A calculated text column, held only in the row set and computed for
    // every row as it is read; the calculation reads the row's columns and
    // nothing else that changes: for a long result it runs on the thread that
    // takes the rows apart.
    void AcrescentaCalculado(DefinicaoCampo campo, Calculo calculo);
    // An index: rows are ordered by this column and found by key on it.
    void DefineIndice(std::string campo);
    // Finds a row by the index's key.
    bool BuscaChave(const Valor& chave);

    int QuantidadeRegistros() const override;  // rows passing the filter

    // A filter as the stages write it: "( COLUMN <> 'text' )" or with "=".
    void DefineFiltro(const std::string& texto);
    // A further condition on the row, checked with the text filter (both must hold).
    void DefineFiltroFuncao(std::function<bool(const TConjuntoDados&)> condicao);
    void RemoveFiltro();  // both
    const std::string& Filtro() const { return filtro_; }

    // Memory held by the rows, for the benchmark.
    std::size_t BytesDasLinhas() const;

    // A result of more rows than this is taken apart into columns on a thread
    // of its own while the engine fetches the rows that follow (on a machine
    // of more than one processor); 0 never does. For the tests.
    static void DefineLimiarLeituraParalela(std::size_t linhas);

    // Only these columns are kept by the openings that follow: a walk that
    // reads a few columns of a wide result holds and fills no more. The others
    // must still be in the result, but asking for one of them (Campo, a
    // filter, the index) fails. Given while the set is closed; an empty list
    // keeps every column again.
    void GuardaSoColunas(const std::vector<std::string_view>& nomes);

protected:
    void ComecaLeitura() override;
    void LeLinha(const LinhaResultado& linha) override;
    void TerminaLeitura() override;
    void DescartaLinhas() override;
    bool NuloAtual(int coluna) const override { return NuloEm(LinhaAtual(), coluna); }
    std::string_view VistaAtual(int coluna) const override { return VistaEm(LinhaAtual(), coluna); }
    std::string TextoAtual(int coluna) const override { return TextoEm(LinhaAtual(), coluna); }
    std::int64_t InteiroAtual(int coluna) const override;
    double RealAtual(int coluna) const override;
    Data DataAtual(int coluna) const override;
    bool IgualEm(int registro, int coluna, const Valor& valor) const override;
    bool ColunaGuardada(int coluna) const override {
        return guardadas_.empty() || guardadas_[static_cast<std::size_t>(coluna)];
    }

private:
    class LeituraParalela;
    static constexpr std::size_t SemLinha = static_cast<std::size_t>(-1);
    // Takes one row apart into the columns.
    void GuardaLinha(const LinhaResultado& linha);
    void ParaLeituraParalela();
    // The row under the cursor, or SemLinha when the set shows none; read for
    // every column of every row, so written here to be inlined.
    std::size_t LinhaAtual() const {
        if (linhaEmAvaliacao_ != SemLinha) return linhaEmAvaliacao_;
        if (!Ativo()) VerificaAberto();
        if ((todasVisiveis_ ? quantidade_ : visiveis_.size()) == 0) return SemLinha;
        return LinhaDoRegistro(cursor_);
    }
    std::size_t LinhaDoRegistro(int registro) const {
        return todasVisiveis_ ? static_cast<std::size_t>(registro) : visiveis_[static_cast<std::size_t>(registro)];
    }
    const ColunaCompacta& Coluna(int coluna) const { return colunas_[static_cast<std::size_t>(coluna)]; }
    bool NuloEm(std::size_t linha, int coluna) const {
        return linha == SemLinha || Coluna(coluna).Nulo(linha);  // an empty row set reads as NULLs
    }
    std::string TextoEm(std::size_t linha, int coluna) const;
    std::string_view VistaEm(std::size_t linha, int coluna) const {
        const auto& c = Coluna(coluna);
        if (c.Definicao().tipo != TipoCampo::Texto || NuloEm(linha, coluna)) return {};
        return textos_[c.Id(linha)];
    }
    void AplicaFiltroEIndice();
    // Orders a row's index value against a key: <0, 0, >0.
    int ComparaChave(std::size_t linha, int coluna, const Valor& chave) const;
    bool AntesNoIndice(std::size_t a, std::size_t b, int coluna) const;

    std::vector<ColunaCompacta> colunas_;
    std::vector<bool> guardadas_;    // by column, when only some are kept; empty keeps all
    std::vector<Calculo> calculos_;  // one per calculated column, in order
    std::string campoIndice_;
    TextosGuardados textos_;
    std::size_t quantidade_ = 0;           // rows held
    std::vector<std::uint32_t> visiveis_;  // rows in index order that pass the filter
    bool todasVisiveis_ = true;            // no filter, no index: row i is visible row i
    // The row a calculated column or a filter condition is evaluated on.
    std::size_t linhaEmAvaliacao_ = SemLinha;
    std::string preenchido_;  // a fixed text being padded

    std::string filtro_;
    int colunaFiltro_ = -1;
    bool filtroDiferente_ = false;
    std::string valorFiltro_;
    std::function<bool(const TConjuntoDados&)> condicao_;
    // While a long result is read: the thread that takes its rows apart.
    std::unique_ptr<LeituraParalela> paralela_;
};
