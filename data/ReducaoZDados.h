// TReducaoZDados: one Z-reduction typed in from its printed report, with its
// rate rows; the rules that decide whether it may be stored, and its store in
// one transaction. The window reads its controls into it, shows what it
// answers and focuses the field it names; nothing here knows a window.
//
// Numbers typed by a person are read exactly, in the Brazilian form the
// screen shows (1.234,56: the point groups thousands, the comma separates the
// cents), never through a binary floating point value. Each field's limit is
// the smaller of its column's and of its field in records 60M and 60A.
#pragma once

#include "ConexaoSQL.h"
#include "ConjuntoDados.h"
#include "Valor.h"
#include "Valores.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The fields of a reduction, as the window names its controls' labels.
enum class CampoReducaoZ {
    Nenhum,
    Serie,
    Numero,
    DataReducao,
    PrimeiroCupom,
    UltimoCupom,
    ContadorReducao,
    ContadorReinicio,
    VendaBruta,
    GrandeTotal,
    Aliquota,       // the rate code being added
    ValorAliquota,  // the value being added
    Aliquotas,      // a rate row already in the list
};

// The largest value a numeric field may hold: for whole numbers in units, for
// amounts in cents.
struct LimiteCampoReducaoZ {
    CampoReducaoZ campo;
    const char* nome;  // the label the user sees
    bool valor;        // an amount with two decimals
    int largura;       // its width in the Sintegra record
    std::int64_t maximo;
};
const std::vector<LimiteCampoReducaoZ>& LimitesReducaoZ();
const LimiteCampoReducaoZ& LimiteReducaoZ(CampoReducaoZ campo);

// A rate code as the file carries it: blanks removed, a percentage typed with
// its comma ("17,00", "7,5") written as four digits ("1700", "0750"), any
// other text cut to its first four characters.
std::string CodigoAliquota(std::string_view texto);

// What the window's controls show, as typed.
struct TextosReducaoZ {
    std::string serie, numero, data, primeiroCupom, ultimoCupom, contadorReducao, contadorReinicio, vendaBruta,
        grandeTotal;
};

// A refusal: the message, its title, and the field to focus.
struct RecusaReducaoZ {
    std::string mensagem;
    CampoReducaoZ campo = CampoReducaoZ::Nenhum;
    std::string titulo = "PRAXO - Sintegra";
};

// A store or a deletion that did not happen, with what to tell the user. The
// pending reduction stays as it was; `recarregaLista` asks the caller to read
// the list again (the reduction changed under it).
class ErroReducaoZ : public std::runtime_error {
public:
    ErroReducaoZ(const std::string& mensagem, CampoReducaoZ campo, bool recarregaLista = false,
                 std::string titulo = "PRAXO - Sintegra")
        : std::runtime_error(mensagem), campo_(campo), recarrega_(recarregaLista), titulo_(std::move(titulo)) {}
    CampoReducaoZ Campo() const { return campo_; }
    bool RecarregaLista() const { return recarrega_; }
    const std::string& Titulo() const { return titulo_; }

private:
    CampoReducaoZ campo_;
    bool recarrega_;
    std::string titulo_;
};

// The connection went away under an action (the server restarted, the
// attachment was shut down). TReducaoZDados has already dropped it: the next
// action opens it again.
bool ConexaoPerdida(const std::exception& erro);
extern const char* const MensagemConexaoPerdida;

class TReducaoZDados {
public:
    explicit TReducaoZDados(TConexaoSQL& conexao);
    ~TReducaoZDados();
    TReducaoZDados(const TReducaoZDados&) = delete;
    TReducaoZDados& operator=(const TReducaoZDados&) = delete;

    // The month confirmed on the first page: a reduction's date must fall in it.
    void DefinePeriodo(Data inicial, Data final);

    struct Aliquota {
        std::int64_t codigo = 0;  // COD60A, drawn when the row is added
        std::string aliquota;
        std::int64_t centavos = 0;
    };

    // Novo: a new reduction of the company, with zero counters and totals.
    void Novo(std::optional<std::int64_t> empresa);
    // Editar: reads the stored reduction with its rate rows; false when it no
    // longer exists (another window deleted it).
    bool Carrega(std::int64_t codigo);
    // Cancelar, or after a store: nothing pending.
    void Fecha();
    bool Aberta() const { return aberta_; }
    bool Inserindo() const { return aberta_ && !armazenada_; }
    // COD60M of the stored reduction being edited.
    std::optional<std::int64_t> Codigo() const { return armazenada_ ? codigo_ : std::nullopt; }
    // The values as read (or the zeros of a new one), for the controls.
    const TextosReducaoZ& Lidos() const { return lidos_; }

    const std::vector<Aliquota>& Aliquotas() const { return aliquotas_; }
    // Adds a rate row; the refusal of an empty code or a zero value, of a
    // value that is no number or too large, of a code the file cannot carry.
    std::optional<RecusaReducaoZ> IncluiAliquota(std::string_view codigo, std::string_view valor);
    void RemoveAliquota(std::size_t indice);
    // Rates add, CANC and DESC subtract: the net sale shown, in cents.
    std::int64_t VendaLiquida() const;
    // Every rate row added: what the file's validator holds against the gross sale.
    std::int64_t SomaAliquotas() const;

    // Gravar's checks, in order, on what the controls show; on success the
    // values are kept for Armazena.
    std::optional<RecusaReducaoZ> Verifica(const TextosReducaoZ& textos);
    // After Verifica: the question to ask when the gross sale differs from
    // the sum of the rate rows, or nothing.
    std::optional<std::string> PerguntaVendaBruta() const;
    // Stores the reduction verified last with its rate rows in one
    // transaction, or nothing. Raises ErroReducaoZ with the user's words for
    // a duplicate, a reduction deleted meanwhile, or a lost connection; other
    // failures of the database are raised as they are.
    void Armazena();
    // Removes a stored reduction with its rate rows in one transaction.
    // Raises ErroReducaoZ when it no longer exists.
    void Exclui(std::int64_t codigo);

    // Test seam: runs inside the storing transaction, after its duplicate
    // test and before its writes.
    std::function<void()> AposTeste;

private:
    std::int64_t NovoCodigo(const std::string& gerador, std::int64_t incremento = 1);
    // Turns the database's failures into the user's words, or rethrows.
    [[noreturn]] void Traduz(const std::exception& erro);

    TConexaoSQL& conexao_;
    TConjuntoDados geraCodigo_;
    TConjuntoDados regM_;
    TConjuntoDados regA_;
    TConjuntoDados repetida_;
    Data inicial_{}, final_{};
    bool aberta_ = false;
    std::optional<std::int64_t> codigo_;  // COD60M: stored, or drawn by a failed store
    bool armazenada_ = false;             // codigo_ names a stored row
    std::optional<std::int64_t> empresa_;
    TextosReducaoZ lidos_;
    std::vector<Aliquota> aliquotas_;

    // Verified values.
    std::string serie_;
    Data data_{};
    std::int64_t numero_ = 0, primeiro_ = 0, ultimo_ = 0, contadorReducao_ = 0, contadorReinicio_ = 0, vendaBruta_ = 0,
                 grandeTotal_ = 0;
};
