// A row set that takes inserted, changed and removed rows in memory and
// stores them inside a transaction its caller holds: the rows of a table a
// window edits. Its rows are plain values, each remembering what it was when
// read; a changed or removed row is found by every value it had then.
#pragma once

#include "ConjuntoDados.h"

#include <optional>

// Where an editable row set stands.
enum class EstadoConjunto { Navegando, Inserindo, Editando };

// The database rejected a pending change, or found no row to update or delete.
class ErroArmazenamento : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TConjuntoEditavel;

// A column of the current row of an editable set, which can also be changed
// while the row is being inserted or edited.
class TCampoEditavel : public TCampo {
public:
    TCampoEditavel(TConjuntoEditavel* conjunto, int indice);
    void Define(const Valor& valor) const;
};

class TConjuntoEditavel : public TConjunto {
public:
    // `tabela` is the table the pending changes are stored in; the declared
    // columns are its columns.
    TConjuntoEditavel(std::string nomeConsulta, std::string nome, std::vector<std::string> linhasSql,
                      std::vector<DefinicaoCampo> campos, std::string tabela);
    TConjuntoEditavel(EntradaCatalogo entrada, std::string tabela)
        : TConjuntoEditavel(std::move(entrada.nomeConsulta), std::move(entrada.nome), std::move(entrada.linhasSql),
                            std::move(entrada.campos), std::move(tabela)) {}
    ~TConjuntoEditavel() override;

    const std::string& TabelaAtualizacao() const { return tabela_; }
    int QuantidadeRegistros() const override;
    TCampoEditavel Campo(std::string_view nome);
    TCampo Campo(std::string_view nome) const { return TConjunto::Campo(nome); }

    EstadoConjunto Estado() const { return estado_; }
    // Runs when a new row has been appended, to fill its first values.
    std::function<void(TConjuntoEditavel&)> AoNovoRegistro;
    // Runs before a row is posted; Estado() still tells insert from edit.
    std::function<void(TConjuntoEditavel&)> AntesDePostar;
    // Appends an empty row and starts inserting it.
    void Insere();
    // Starts editing the current row (on an empty set: inserts one).
    void Edita();
    void DefineValor(std::string_view campo, const Valor& valor);
    // Keeps the row being inserted or edited in the row set's pending changes.
    void Posta();
    // Drops the row being inserted, or the edits of the row being edited.
    void CancelaEdicao();
    // Removes the current row (its deletion becomes a pending change).
    void Exclui();
    bool AlteracoesPendentes() const;
    // Whether the current row came from the database (or was stored since),
    // and a column's value as it was then.
    bool RegistroArmazenado() const;
    Valor ValorLido(std::string_view campo) const;
    // Stores the pending changes in `transacao`: new rows inserted with all
    // their columns, changed rows updated and removed rows deleted, each found
    // by the values it had when read. A row being inserted or edited is posted
    // first. Raises ErroArmazenamento (or the database's error) when a row is
    // rejected or not found; the pending changes stay as they were, and the
    // caller rolls the transaction back.
    void AplicaAlteracoes(TConexaoSQL& conexao, fb::Transacao& transacao);
    // After the caller's commit: what was stored becomes the rows as read.
    void FundeAlteracoes();

protected:
    void ComecaLeitura() override;
    void LeLinha(const LinhaResultado& linha) override;
    void DescartaLinhas() override;
    bool NuloAtual(int coluna) const override;
    std::string_view VistaAtual(int coluna) const override;
    std::string TextoAtual(int coluna) const override;
    std::int64_t InteiroAtual(int coluna) const override;
    double RealAtual(int coluna) const override;
    Data DataAtual(int coluna) const override;
    bool IgualEm(int registro, int coluna, const Valor& valor) const override;

private:
    // A row: its values now and, once read from the database, the values it had then.
    struct Linha {
        std::vector<Valor> valores;
        std::optional<std::vector<Valor>> lidos;  // empty for a row not yet stored
    };
    // The current row's value of a column; NULL on an empty set.
    const Valor& ValorAtual(int coluna) const;

    std::string tabela_;
    std::vector<Linha> linhas_;
    std::vector<std::vector<Valor>> removidas_;  // stored rows removed, as read
    EstadoConjunto estado_ = EstadoConjunto::Navegando;
    std::vector<Valor> antesDaEdicao_;  // to drop the edits of the row being edited
};
