// The embedded engine's folder on a POSIX system: where it keeps its locks,
// the checks that keep other users from changing what it loads, and the
// configuration folder built there for shared (Classic) use.
#include "ErroSistema.h"
#include "Sistema.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The folder of the installed engine: the client library's own folder holds
// firebird/3.0 with plugins/libEngine12.so.
std::string RaizInstalada(const void* funcaoDoCliente) {
    std::vector<std::string> candidatas;
    if (const auto cliente = ArquivoDaBibliotecaCom(funcaoDoCliente); !cliente.empty()) {
        const auto pasta = fs::path(cliente).parent_path();
        candidatas.push_back((pasta / "firebird/3.0").string());
        candidatas.push_back(pasta.parent_path().string());
    }
    for (const char* c : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/firebird/3.0", "/opt/firebird"})
        candidatas.emplace_back(c);
    std::error_code e;
    for (const auto& c : candidatas)
        if (fs::exists(c + "/plugins/libEngine12.so", e)) return c;
    return {};
}

// Builds the engine's configuration folder for shared (Classic) use: the
// installed configuration with ServerMode = Classic, the plugins and messages
// linked, and a real intl folder (a linked one makes WIN1252 unknown). It is
// built under a temporary name and renamed, so that two processes starting
// at once never see half of it.
std::string ConstroiRaizEmbutida(const std::string& travas, const void* funcaoDoCliente) {
    const std::string instalada = RaizInstalada(funcaoDoCliente);
    if (instalada.empty()) return {};
    std::error_code e;
    struct stat st {};
    if (::stat((instalada + "/plugins/libEngine12.so").c_str(), &st) != 0) return {};
    // A new engine (an upgrade) gets a new folder.
    const fs::path raiz = fs::path(travas) / ("raiz-" + std::to_string(st.st_mtime));
    if (fs::exists(raiz / "firebird.conf", e)) return raiz.string();

    const fs::path temporaria = fs::path(travas) / ("raiz-nova-" + std::to_string(IdDoProcesso()));
    fs::remove_all(temporaria, e);
    fs::create_directories(temporaria / "intl", e);
    if (e) return {};
    const fs::path origem(instalada);
    {
        std::ifstream conf(origem / "firebird.conf", std::ios::binary);
        std::ofstream novo(temporaria / "firebird.conf", std::ios::binary);
        novo << conf.rdbuf()
             << "\n# Several processes share one database file.\nServerMode = Classic\n"
                "DefaultDbCachePages = 2048\n";
        if (!novo) return {};
    }
    for (const char* arquivo : {"plugins.conf", "databases.conf", "fbtrace.conf"})
        if (fs::exists(origem / arquivo, e)) fs::copy_file(origem / arquivo, temporaria / arquivo, e);
    for (const char* item : {"firebird.msg", "plugins", "UDF"})
        if (fs::exists(origem / item, e)) fs::create_symlink(origem / item, temporaria / item, e);
    for (const char* arquivo : {"libfbintl.so", "fbintl.conf"})
        fs::copy_file(origem / "intl" / arquivo, temporaria / "intl" / arquivo, e);
    if (e) {
        fs::remove_all(temporaria, e);
        return {};
    }
    // Only this user may change what the engine will load, whatever the umask.
    const auto alheios = fs::perms::group_write | fs::perms::others_write;
    fs::permissions(temporaria, alheios, fs::perm_options::remove, e);
    for (const auto& item : fs::recursive_directory_iterator(temporaria, e))
        if (!item.is_symlink(e)) fs::permissions(item.path(), alheios, fs::perm_options::remove, e);
    if (::rename(temporaria.c_str(), raiz.c_str()) != 0) fs::remove_all(temporaria, e);  // another process was first
    return fs::exists(raiz / "firebird.conf", e) ? raiz.string() : std::string();
}

std::string MensagemPasta(const std::string& pasta, const std::string& motivo, bool propria) {
    return "A pasta " + pasta +
           ", onde o motor do banco de dados guarda suas travas e sua "
           "configuração, " +
           motivo +
           (propria ? ": ela não foi usada. Apague-a (se for preciso, "
                      "como administrador) ou aponte FIREBIRD_LOCK para uma pasta sua, e tente de novo."
                    : ". Aponte FIREBIRD_LOCK para uma pasta sua que "
                      "possa ser gravada, e tente de novo.");
}

// The configuration folders built under the engine's folder, and what is in
// them, must be the user's own too: the engine loads the libraries they name.
std::string MotivoRaizesNaoPrivadas(const std::string& travas) {
    std::error_code e;
    for (const auto& entrada : fs::directory_iterator(travas, e)) {
        const std::string nome = entrada.path().filename().string();
        // raiz-nova-*: being built by another process, never read by the engine.
        if (nome.rfind("raiz-", 0) != 0 || nome.rfind("raiz-nova-", 0) == 0) continue;
        if (auto m = MotivoArquivoNaoPrivado(entrada.path().string()); !m.empty())
            return "contém " + entrada.path().string() + ", que " + m;
        std::error_code e2;
        for (const auto& item : fs::recursive_directory_iterator(entrada.path(), e2))
            if (auto m = MotivoArquivoNaoPrivado(item.path().string()); !m.empty())
                return "contém " + item.path().string() + ", que " + m;
    }
    return {};
}

// Trace files (fb_trace_*) of processes that were killed stay behind: the
// engine removes its own only when it ends in order. One that no process
// holds open belongs to nobody.
void RemoveRastrosAbandonados(const std::string& travas) {
    std::error_code e;
    std::vector<fs::path> rastros;
    for (const auto& entrada : fs::directory_iterator(travas, e))
        if (entrada.path().filename().string().rfind("fb_trace_", 0) == 0 && entrada.is_regular_file(e))
            rastros.push_back(entrada.path());
    if (!rastros.empty()) {
        const auto abertos = ArquivosAbertosEm(travas);
        const auto base = fs::canonical(travas, e);
        for (const auto& r : rastros)
            if (!abertos.count((base / r.filename()).string())) fs::remove(r, e);
    }
    // Configuration folders half-built by a process that was killed.
    for (const auto& entrada : fs::directory_iterator(travas, e)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.rfind("raiz-nova-", 0) != 0) continue;
        const long pid = std::strtol(nome.c_str() + 10, nullptr, 10);
        if (pid > 0 && !ProcessoExiste(pid)) fs::remove_all(entrada.path(), e);
    }
}

// Chooses the engine's folder and makes sure it is fit to use; the reason
// when it is not.
std::string PreparaPastaMotor(const std::string& travas) {
    const bool propria = !std::getenv("FIREBIRD_LOCK") || !*std::getenv("FIREBIRD_LOCK");
    struct stat st {};
    if (propria && ::lstat(travas.c_str(), &st) != 0) {
        if (::mkdir(travas.c_str(), 0700) != 0 && errno != EEXIST)
            return MensagemPasta(travas, "não pôde ser criada (" + DescricaoErroSistema(errno) + ")", false);
    }
    if (::stat(travas.c_str(), &st) != 0) return MensagemPasta(travas, "não existe", false);
    if (!S_ISDIR(st.st_mode)) return MensagemPasta(travas, "não é uma pasta, e sim um arquivo", false);
    if (propria) {
        if (auto m = MotivoPastaNaoPrivada(travas); !m.empty()) return MensagemPasta(travas, m, true);
    }
    if (::access(travas.c_str(), W_OK | X_OK) != 0)
        return MensagemPasta(travas, "não pode ser gravada por este usuário", false);
    if (!std::getenv("FIREBIRD"))
        if (auto m = MotivoRaizesNaoPrivadas(travas); !m.empty()) return MensagemPasta(travas, m, propria);
    return {};
}

}  // namespace

std::string PastaDeTravasDoMotor() {
    if (const char* p = std::getenv("FIREBIRD_LOCK"); p && *p) return p;
    if (const auto execucao = PastaDeExecucaoDoUsuario(); !execucao.empty()) return execucao + "/praxo-firebird";
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    return base + "/praxo-firebird-" + std::to_string(::getuid());
}

PreparoMotor PreparaPastaDoMotor(const void* funcaoDoCliente) {
    PreparoMotor m;
    const std::string travas = PastaDeTravasDoMotor();
    m.recusa = PreparaPastaMotor(travas);
    if (!m.recusa.empty()) return m;
    // Only in a folder of the program's own can every holder of a trace file
    // be seen; a FIREBIRD_LOCK may be shared with a server.
    const char* escolhida = std::getenv("FIREBIRD_LOCK");
    if (!escolhida || !*escolhida) RemoveRastrosAbandonados(travas);
    DefineVariavelAmbiente("FIREBIRD_LOCK", travas);
    if (!std::getenv("FIREBIRD")) {
        const std::string raiz = ConstroiRaizEmbutida(travas, funcaoDoCliente);
        if (!raiz.empty()) m.raizPropria = DefineVariavelAmbiente("FIREBIRD", raiz);
    }
    return m;
}
