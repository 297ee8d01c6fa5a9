// The running program, other processes and shared libraries on a POSIX system
// (with Linux's /proc).
#include "Sistema.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

std::string CaminhoDoExecutavel() {
    std::error_code erro;
    const auto p = fs::read_symlink("/proc/self/exe", erro);
    return erro ? std::string() : p.string();
}

std::string PastaDoExecutavel() {
    const auto p = fs::path(CaminhoDoExecutavel()).parent_path();
    return p.empty() ? std::string("./") : p.string() + "/";
}

long IdDoProcesso() { return static_cast<long>(::getpid()); }

bool ProcessoExiste(long processo) {
    // EPERM: it exists, as another user's.
    return processo > 0 && (::kill(static_cast<pid_t>(processo), 0) == 0 || errno != ESRCH);
}

void IniciaProcessoDestacado(const std::string& programa, const std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programa.c_str()));
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int erro = ::posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv.data(), environ);
    if (erro != 0) throw std::runtime_error("Não foi possível iniciar " + programa + ": " + std::strerror(erro));
}

bool DefineVariavelAmbiente(const std::string& nome, const std::string& valor) {
    return ::setenv(nome.c_str(), valor.c_str(), 0) == 0;
}

bool ErroPadraoETerminal() { return ::isatty(STDERR_FILENO) != 0; }

void BaixaPrioridadeDaLinha() {
    // On Linux a thread's priority is that of its task id.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

void SuspendeProcesso() { ::raise(SIGSTOP); }

std::set<std::string> ArquivosAbertosEm(const std::string& pasta) {
    std::set<std::string> abertos;
    std::error_code e;
    const auto base = fs::canonical(pasta, e);
    if (e) return abertos;
    const std::string prefixo = base.string() + "/";
    for (const auto& p : fs::directory_iterator("/proc", e)) {
        const std::string pid = p.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code e2;
        for (const auto& fd : fs::directory_iterator(p.path() / "fd", e2)) {
            std::error_code e3;
            const std::string alvo = fs::read_symlink(fd.path(), e3).string();
            if (!e3 && alvo.compare(0, prefixo.size(), prefixo) == 0) abertos.insert(alvo);
        }
    }
    return abertos;
}

std::vector<std::string> ProcessosComArquivo(const std::string& arquivo) {
    std::vector<std::string> processos;
    std::error_code e;
    const auto alvo = fs::canonical(arquivo, e);
    if (e) return processos;
    const std::string proprio = std::to_string(::getpid());
    for (const auto& p : fs::directory_iterator("/proc", e)) {
        const std::string pid = p.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == proprio) continue;
        std::error_code e2;
        for (const auto& fd : fs::directory_iterator(p.path() / "fd", e2)) {
            std::error_code e3;
            if (fs::read_symlink(fd.path(), e3) != alvo) continue;
            std::ifstream comm(p.path() / "comm");
            std::string nome;
            std::getline(comm, nome);
            processos.push_back(nome + " (processo " + pid + ")");
            break;
        }
    }
    return processos;
}

TBibliotecaCompartilhada::TBibliotecaCompartilhada(const std::string& caminho)
    : alca_(::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

TBibliotecaCompartilhada::~TBibliotecaCompartilhada() {
    if (alca_) ::dlclose(alca_);
}

void* TBibliotecaCompartilhada::Simbolo(const char* nome) const { return alca_ ? ::dlsym(alca_, nome) : nullptr; }

std::string ArquivoDaBibliotecaCom(const void* endereco) {
    Dl_info info{};
    if (!::dladdr(endereco, &info) || !info.dli_fname) return {};
    std::error_code e;
    const auto arquivo = fs::canonical(info.dli_fname, e);
    return e ? std::string() : arquivo.string();
}

TLocaleUtf8DaLinha::TLocaleUtf8DaLinha() {
    const locale_t local = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!local) return;
    local_ = local;
    anterior_ = ::uselocale(local);
}

TLocaleUtf8DaLinha::~TLocaleUtf8DaLinha() {
    if (!local_) return;
    ::uselocale(static_cast<locale_t>(anterior_));
    ::freelocale(static_cast<locale_t>(local_));
}
