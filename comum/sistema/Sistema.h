// Everything the programs ask of the operating system: the running program and
// other processes, files and folders as the system sees them, shared
// libraries, the embedded engine's folder, the executable's version note and
// the signals that end a program. Only this folder includes system headers; a
// port to another system writes its own implementation of this header (today
// the POSIX one, in the *Posix.cpp files beside it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// ---------------------------------------------------------------- the program

// The full path of the running executable; empty when unknown.
std::string CaminhoDoExecutavel();
// The folder of the running executable, ending with the path separator; "./"
// when unknown. Never the working folder as such.
std::string PastaDoExecutavel();

// This process's number.
long IdDoProcesso();
// Whether a process with this number exists (also one of another user).
bool ProcessoExiste(long processo);

// Starts `programa` with `argumentos` (argv[1] onwards) as a process of its own,
// without a shell and without waiting for it; raises std::runtime_error when it
// cannot be started.
void IniciaProcessoDestacado(const std::string& programa, const std::vector<std::string>& argumentos);

// Sets an environment variable unless it is already set; false when it could not.
bool DefineVariavelAmbiente(const std::string& nome, const std::string& valor);

// Whether the standard error goes to a terminal (a live progress line) or to a file.
bool ErroPadraoETerminal();

// The lowest priority above idle for the calling thread, so that the windows
// of the machine stay responsive while it works.
void BaixaPrioridadeDaLinha();

// Stops the whole process until it is continued (for the tests that drive a
// program from outside at a chosen moment).
void SuspendeProcesso();

// A UTF-8 character set for the calling thread alone, while the object lives:
// a library that turns file names into the system's character set by the
// thread's locale then takes an accented name whatever the machine's locale.
class TLocaleUtf8DaLinha {
public:
    TLocaleUtf8DaLinha();
    ~TLocaleUtf8DaLinha();
    TLocaleUtf8DaLinha(const TLocaleUtf8DaLinha&) = delete;
    TLocaleUtf8DaLinha& operator=(const TLocaleUtf8DaLinha&) = delete;

private:
    void* local_ = nullptr;
    void* anterior_ = nullptr;
};

// ---------------------------------------------------------------- processes and open files

// The files of `pasta` that a running process (of those this user may see)
// holds open, by full path.
std::set<std::string> ArquivosAbertosEm(const std::string& pasta);
// The other processes (of those this user may see) that hold `arquivo` open,
// each as "name (processo N)".
std::vector<std::string> ProcessosComArquivo(const std::string& arquivo);

// ---------------------------------------------------------------- files and folders

enum class TipoCaminho { Inexistente, Arquivo, Pasta, Fifo, Socket, Dispositivo, Outro };

// What a path names, links followed. `erro` (when given) receives the system's
// error number when the path could not be examined (Inexistente then), 0 otherwise.
TipoCaminho TipoDoCaminho(const std::string& caminho, int* erro = nullptr);
// A regular file that some user may run as a program.
bool ArquivoExecutavel(const std::string& caminho);
// 0 when this user may create files in `pasta`; the system's error number otherwise.
int ErroAoGravarNaPasta(const std::string& pasta);
// The longest file name that `pasta` accepts.
std::size_t MaiorNomeNaPasta(const std::string& pasta);
// The longest path the system accepts, its terminating zero included.
std::size_t MaiorCaminho();

// Why a path may not be read as a configuration or database file: it is a
// folder, a FIFO, a device or a socket ("é um FIFO"); empty for a regular
// file or a path that does not exist.
std::string MotivoNaoArquivoComum(const std::string& caminho);

// Bytes free to the user on the file system of `pasta`; nothing when unknown.
std::optional<unsigned long long> EspacoLivre(const std::string& pasta);

// The user's runtime folder ($XDG_RUNTIME_DIR, or /run/user/<uid>) when there
// is one that only the user can write; empty otherwise.
std::string PastaDeExecucaoDoUsuario();
// Why a folder is not the user's own, for a message ("pertence a outro
// usuário (uid 1001)", "pode ser gravada por outros usuários"); empty when it
// is a folder (not a link) that the user owns and only the user can write.
std::string MotivoPastaNaoPrivada(const std::string& pasta);
// The same for a file or a link: owned by the user, not writable by others.
std::string MotivoArquivoNaoPrivado(const std::string& arquivo);

// A regular file open for reading. A FIFO or a device is refused without
// waiting on it, so that a wrong path never blocks the program.
class TArquivoLeitura {
public:
    // What Abre answers for a path that is not a regular file.
    static constexpr int NaoEArquivoComum = -1;

    TArquivoLeitura() = default;
    ~TArquivoLeitura();
    TArquivoLeitura(const TArquivoLeitura&) = delete;
    TArquivoLeitura& operator=(const TArquivoLeitura&) = delete;

    // 0 when open; the system's error number, or NaoEArquivoComum, otherwise.
    int Abre(const std::string& caminho);
    // Bytes read (0 at the end); -1 with the system's error number in `erro`
    // (EINTR included: the caller decides whether an interrupt ends the reading).
    long long Le(char* destino, std::size_t tamanho, int& erro);
    void Fecha();

private:
    int arquivo_ = -1;
};

// A new file written from the start, that takes its final name only when
// complete: the writer's temporary file.
class TArquivoGravacao {
public:
    TArquivoGravacao() = default;
    ~TArquivoGravacao() { Fecha(); }
    TArquivoGravacao(const TArquivoGravacao&) = delete;
    TArquivoGravacao& operator=(const TArquivoGravacao&) = delete;

    // Creates `caminho`, which must not exist yet: 0, or the system's error
    // number (EEXIST when it exists).
    int Cria(const std::string& caminho);
    bool Aberto() const { return arquivo_ >= 0; }
    // Writes all of `dados`, whatever interrupts come: 0 or the error number.
    int Grava(const char* dados, std::size_t tamanho);
    // Makes the contents durable on the disk and closes the file: 0 or the
    // error number. A file system that cannot sync (a pipe, a read-only mount
    // it was written to anyway) is not an error.
    int Conclui();
    // Closes without more ado (an abandoned file).
    void Fecha();

private:
    int arquivo_ = -1;
};

// Gives `de` the name `para`, replacing a file of that name at once: 0 or the
// system's error number.
int RenomeiaArquivo(const std::string& de, const std::string& para);

// An exclusive hold on a lock file, taken without waiting, by this process or
// another one. The lock file is removed when the hold ends; whoever finds the
// file it locked already removed by the previous holder takes a new one.
class TTravaArquivo {
public:
    enum class Resultado { Tomada, Ocupada, Impossivel };

    TTravaArquivo() = default;
    ~TTravaArquivo() { Solta(); }
    TTravaArquivo(const TTravaArquivo&) = delete;
    TTravaArquivo& operator=(const TTravaArquivo&) = delete;

    // Impossivel: the lock file cannot be created (a missing or read-only folder).
    Resultado Toma(const std::string& arquivo);
    void Solta();

private:
    int arquivo_ = -1;
    std::string nome_;
};

// ---------------------------------------------------------------- shared libraries

// A shared library, loaded for as long as the object lives.
class TBibliotecaCompartilhada {
public:
    explicit TBibliotecaCompartilhada(const std::string& caminho);
    ~TBibliotecaCompartilhada();
    TBibliotecaCompartilhada(const TBibliotecaCompartilhada&) = delete;
    TBibliotecaCompartilhada& operator=(const TBibliotecaCompartilhada&) = delete;

    bool Carregada() const { return alca_ != nullptr; }
    // The address of an exported name; null when the library has none.
    void* Simbolo(const char* nome) const;

private:
    void* alca_;
};

// The file of the loaded shared library that holds `endereco`; empty when none does.
std::string ArquivoDaBibliotecaCom(const void* endereco);

// ---------------------------------------------------------------- the embedded engine's folder

// The folder where the embedded engine keeps its locks, and the configuration
// folder built for it: $FIREBIRD_LOCK when set, otherwise praxo-firebird in the
// user's runtime folder, otherwise $TMPDIR/praxo-firebird-<uid>.
std::string PastaDeTravasDoMotor();

struct PreparoMotor {
    std::string recusa;        // why the engine's folder was not used, for the user
    bool raizPropria = false;  // FIREBIRD names the configuration folder built here
};

// Makes the engine's folder fit for use before the engine starts (created for
// this user alone, refused when others could change what the engine loads,
// trace files and half-built folders of killed processes removed) and points
// FIREBIRD_LOCK and FIREBIRD at it, unless the user set them. `funcaoDoCliente`
// is a function of the engine's client library, whose folder leads to the
// installed engine.
PreparoMotor PreparaPastaDoMotor(const void* funcaoDoCliente);

// ---------------------------------------------------------------- the executable's version

// The program's version, major.minor.release.build, written into each
// executable when it is built (NotaVersaoPosix.cpp: an ELF note, section
// ".note.praxo.versao", owner "PRAXO"), so that it is read from the file
// without running it.
struct VersaoArquivo {
    std::uint16_t maior = 0, menor = 0, revisao = 0, compilacao = 0;
};

// The version note of an executable file, when it has one.
std::optional<VersaoArquivo> LeVersaoDoArquivo(const std::string& caminho);

// ---------------------------------------------------------------- signals

// The requests to end a program from outside: Ctrl-C, SIGTERM, SIGHUP.
enum class SinalTermino { Interrupcao, Termino, Desligamento };

// The exit status of a program ended by the signal (130, 143, 129).
int SituacaoDeSaida(SinalTermino sinal);

// The signals that end a program, taken on one thread of their own. Built
// first thing in main, before any other thread exists: the signals are
// blocked in the calling thread and so in every thread started after it,
// which keeps the embedded engine (which otherwise takes them for a shutdown
// of its own) from ever seeing them. `aoSinal` runs on the waiting thread,
// once for each signal that arrives. Ending the object ends the waiting
// thread; the signals stay blocked.
class TEsperaSinais {
public:
    TEsperaSinais(std::initializer_list<SinalTermino> sinais, std::function<void(SinalTermino)> aoSinal);
    ~TEsperaSinais();
    TEsperaSinais(const TEsperaSinais&) = delete;
    TEsperaSinais& operator=(const TEsperaSinais&) = delete;

    // False when the signals could not be taken (they then end the program as usual).
    bool Ativa() const;

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// A file-size limit and a closed output become ordinary write errors instead
// of signals that end the program.
void IgnoraSinaisDeGravacao();
