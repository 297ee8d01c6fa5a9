// A thin RAII layer over Firebird's own C++ client interface (firebird/Interface.h).
// Nothing above this layer touches the client library's types: attachments,
// transactions, prepared statements and cursors are released however a scope
// is left, and every failure is raised as ErroBanco with the server's text.
#pragma once

#include "Valor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace fb {

// What a failure means for the user, decided from the library's error codes
// here, so that nothing above this layer reads them.
enum class Causa {
    Outra,
    EmUso,              // another engine instance holds the file
    NaoEBanco,          // the file is not a database
    Inexistente,        // no such file
    SemAcesso,          // the system refused to open the file
    SomenteLeitura,     // the file (or its disk) cannot be written
    Login,              // user name or password refused
    ServidorFora,       // no server answers at that address
    ServicoErrado,      // something that is not a Firebird server answers
    PastaMotor,         // the engine's lock folder cannot be used
    InstalacaoMotor,    // the engine's configuration lacks a part (FIREBIRD)
    CaminhoInvalido,    // the path's characters could not be passed on
    Cancelada,          // the statement was interrupted
    Conversao,          // a value does not fit its column
    ChaveRepetida,      // a unique key or index refused the row
    Conflito,           // another transaction changed the row, or a deadlock
    ConexaoPerdida,     // the server or the attachment went away during the work
    TextoIntraduzivel,  // a text has characters the column's character set lacks
    JaExplicada,        // the text already says what is wrong and what to do
};

// A failure reported by the client library, with its text unchanged and the
// library's error codes (isc_*), the first one first.
class ErroBanco : public std::runtime_error {
public:
    explicit ErroBanco(const std::string& texto, std::vector<std::intptr_t> codigos = {})
        : std::runtime_error(texto), codigos_(std::move(codigos)) {}
    ErroBanco(const std::string& texto, Causa causa) : std::runtime_error(texto), causa_(causa) {}
    const std::vector<std::intptr_t>& Codigos() const { return codigos_; }
    bool Tem(std::intptr_t codigo) const;
    // The operating system's error number the library reported, or 0.
    int ErroSistema() const { return erroSistema_; }
    void DefineErroSistema(int erro) { erroSistema_ = erro; }
    Causa QualCausa() const;

private:
    std::vector<std::intptr_t> codigos_;
    int erroSistema_ = 0;
    std::optional<Causa> causa_;
};

// The embedded engine runs in a mode that lets several processes share one
// database file (the window and the command at the same time), with a
// configuration folder of its own beside the lock files. Empty when the
// environment names its own FIREBIRD folder or no engine was found.
std::string PastaConfiguracaoEmbutida();
// Whether that folder is the one the program built (not the environment's).
bool PastaConfiguracaoPropria();

// The processes of this machine that hold the file open (name and pid), for a
// message that says who has a database in use.
std::vector<std::string> ProcessosComArquivo(const std::string& arquivo);

// The folder the embedded engine keeps its lock files and its configuration
// in. Every process of the program chooses it the same way: FIREBIRD_LOCK when
// the environment names one (the user's own choice), otherwise
// praxo-firebird under the user's runtime folder, or praxo-firebird-<uid>
// under the temporary folder when there is none. The engine loads libraries
// named by the configuration it finds there, so a folder that another user
// made or can write is refused.
std::string PastaDeTravas();

// Why the engine cannot use its folder, for the user; empty when it can. When
// not empty, no database is opened and nothing of the folder was read.
std::string MotivoPastaMotorRecusada();

// The free space the engine's folder needs: its lock and monitoring tables are
// mapped files, and a full disk under them kills the process with SIGBUS.
constexpr unsigned long long EspacoMinimoPastaMotor = 8ull << 20;

// Where a Database value leads: a local file (embedded engine) or a server.
bool BancoLocal(const std::string& banco);

void Libera(Firebird::IAttachment* a) noexcept;
void Libera(Firebird::ITransaction* t) noexcept;
void Libera(Firebird::IStatement* c) noexcept;
void Libera(Firebird::IResultSet* r) noexcept;
void Libera(Firebird::IMessageMetadata* m) noexcept;

void ContaHandle(int n) noexcept;

// Owns one handle of the client library and lets go of it (detach, rollback,
// free, close or release) however the scope is left, so a constructor that
// throws halfway releases what it already took.
template <typename T>
class Posse {
public:
    Posse() = default;
    explicit Posse(T* p) noexcept : p_(p) {
        if (p_) ContaHandle(+1);
    }
    ~Posse() { Reinicia(); }
    Posse(Posse&& outra) noexcept : p_(outra.p_) { outra.p_ = nullptr; }
    Posse& operator=(Posse&& outra) noexcept {
        if (this != &outra) {
            Reinicia();
            p_ = outra.p_;
            outra.p_ = nullptr;
        }
        return *this;
    }
    Posse(const Posse&) = delete;
    Posse& operator=(const Posse&) = delete;

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void Reinicia(T* p = nullptr) noexcept {
        if (p_) {
            Libera(p_);
            ContaHandle(-1);
        }
        p_ = p;
        if (p_) ContaHandle(+1);
    }
    // Gives up the handle after a call that released it (commit, detach).
    T* Solta() noexcept {
        if (p_) ContaHandle(-1);
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

// The handles held by this process, for the tests.
long HandlesAbertos();

// For the tests: the next Comando constructor fails at the named step
// ("preparo", "entrada", "saida", "descricao") as the library would.
void InjetaFalha(std::string etapa);

struct Credenciais {
    std::string usuario;
    std::string senha;
    std::string papel;  // SQL role, empty for none
};

class Transacao;

class Conexao {
public:
    Conexao() = default;
    ~Conexao();
    Conexao(Conexao&& outra) noexcept;
    Conexao& operator=(Conexao&& outra) noexcept;

    // SQL dialect 3, connection character set UTF8.
    static Conexao Abre(const std::string& banco, const Credenciais& credenciais);
    // A new database, its own character set WIN1252.
    static Conexao Cria(const std::string& banco, const Credenciais& credenciais);

    bool Aberta() const { return static_cast<bool>(anexo_); }
    void Fecha();
    // Runs one statement without parameters in a transaction of its own.
    void Executa(const std::string& sql);
    Firebird::IAttachment* Anexo() const { return anexo_.get(); }
    // Names the attachment (0 when closed), so that prepared statements know
    // when they belong to an attachment that is gone.
    std::uint64_t Geracao() const { return geracao_; }
    // Stops the statement running on this attachment, from another thread:
    // it fails with "operation was cancelled".
    void Interrompe();

private:
    Posse<Firebird::IAttachment> anexo_;
    std::uint64_t geracao_ = 0;
};

class Transacao {
public:
    // Read-committed (record version, wait); read-only when `somenteLeitura`;
    // a snapshot of the database at its start instead when `instantanea`.
    Transacao(Conexao& conexao, bool somenteLeitura = false, bool instantanea = false);
    ~Transacao();  // rolls back what was not committed
    Transacao(const Transacao&) = delete;
    Transacao& operator=(const Transacao&) = delete;

    void Confirma();
    void Desfaz();
    bool Ativa() const { return static_cast<bool>(transacao_); }
    Firebird::ITransaction* Ponteiro() const { return transacao_.get(); }

private:
    Posse<Firebird::ITransaction> transacao_;
};

// One column of a statement's result, as the server describes it.
struct ColunaResultado {
    std::string nome;   // the column's label (alias)
    unsigned tipo = 0;  // SQL_* without the nullable bit
    int escala = 0;
    unsigned tamanho = 0;  // bytes
    unsigned deslocamento = 0;
    unsigned deslocamentoNulo = 0;
};

// A statement prepared once and executed again with new parameter values.
class Comando {
public:
    Comando(Conexao& conexao, Transacao& transacao, const std::string& sql);
    ~Comando() = default;
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;

    std::size_t QuantidadeParametros() const { return parametros_.size(); }
    const std::vector<ColunaResultado>& Colunas() const { return colunas_; }

    // Converts the value into the parameter's described type. A value that
    // does not fit (a scaled number out of range, a text with more decimals
    // than the column keeps, a text longer than the column) is refused with
    // the column's name, before anything is sent.
    void DefineParametro(std::size_t indice, const Valor& valor);
    // The column a parameter stands for, as the statement names it.
    const std::string& NomeParametro(std::size_t indice) const { return nomesParametros_.at(indice); }

    // Runs the statement; calls `linha` once per row fetched, with the row's
    // buffer to be read through the Le* functions below.
    void Abre(Transacao& transacao, const std::function<void(const unsigned char*)>& linha);
    void Executa(Transacao& transacao);
    // Rows inserted, updated or deleted by the last execution.
    std::uint64_t LinhasAfetadas();

    std::uint64_t Geracao() const { return geracao_; }
    // The bytes of a fetched row's buffer.
    std::size_t TamanhoLinha() const { return bufferSaida_.size(); }

private:
    Posse<Firebird::IStatement> comando_;
    Posse<Firebird::IMessageMetadata> entrada_;
    Posse<Firebird::IMessageMetadata> saida_;
    std::vector<ColunaResultado> parametros_;
    std::vector<std::string> nomesParametros_;
    std::vector<ColunaResultado> colunas_;
    std::vector<unsigned char> bufferEntrada_;
    std::vector<unsigned char> bufferSaida_;
    std::uint64_t geracao_ = 0;
};

// Reading one column of a fetched row. Text arrives as UTF-8; NULL arrives as
// an empty optional, and what it stands for is the reader's decision.
bool EhNulo(const ColunaResultado& c, const unsigned char* linha);
std::optional<std::string> LeTexto(const ColunaResultado& c, const unsigned char* linha);
// A text column's bytes as they lie in the row's buffer (CHAR comes blank-padded).
std::optional<std::string_view> VistaTexto(const ColunaResultado& c, const unsigned char* linha);
// Numbers: integers, scaled integers (NUMERIC/DECIMAL) and floating columns.
std::optional<std::int64_t> LeInteiro(const ColunaResultado& c, const unsigned char* linha);
std::optional<double> LeReal(const ColunaResultado& c, const unsigned char* linha);
// An integer or scaled-integer column's value as an integer scaled by 10^casas,
// when that is exact; empty for NULL, for other types or when places would be lost.
std::optional<std::int64_t> LeInteiroEscalado(const ColunaResultado& c, const unsigned char* linha, int casas);
std::optional<Data> LeData(const ColunaResultado& c, const unsigned char* linha);
bool EhTexto(const ColunaResultado& c);
bool EhNumero(const ColunaResultado& c);
bool EhData(const ColunaResultado& c);

}  // namespace fb
