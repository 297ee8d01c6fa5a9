// Files and folders as a POSIX system sees them: kinds, owners and
// permissions, free space, reading without blocking and lock files.
#include "Sistema.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

TipoCaminho Tipo(mode_t modo) {
    if (S_ISREG(modo)) return TipoCaminho::Arquivo;
    if (S_ISDIR(modo)) return TipoCaminho::Pasta;
    if (S_ISFIFO(modo)) return TipoCaminho::Fifo;
    if (S_ISSOCK(modo)) return TipoCaminho::Socket;
    if (S_ISCHR(modo) || S_ISBLK(modo)) return TipoCaminho::Dispositivo;
    return TipoCaminho::Outro;
}

std::string Octal(mode_t modo) {
    char t[8];
    std::snprintf(t, sizeof t, "%04o", static_cast<unsigned>(modo & 07777));
    return t;
}

std::string MotivoNaoPrivado(const struct stat& st, bool pasta) {
    if (st.st_uid != ::geteuid())
        return std::string("pertence a outro usuário (uid ") + std::to_string(st.st_uid) + ")";
    if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)))
        return std::string("pode ser ") + (pasta ? "gravada" : "gravado") + " por outros usuários (permissões " +
               Octal(st.st_mode) + ")";
    return {};
}

}  // namespace

TipoCaminho TipoDoCaminho(const std::string& caminho, int* erro) {
    struct stat st {};
    const bool examinado = ::stat(caminho.c_str(), &st) == 0;
    if (erro) *erro = examinado ? 0 : errno;
    return examinado ? Tipo(st.st_mode) : TipoCaminho::Inexistente;
}

bool ArquivoExecutavel(const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

int ErroAoGravarNaPasta(const std::string& pasta) { return ::access(pasta.c_str(), W_OK | X_OK) == 0 ? 0 : errno; }

std::size_t MaiorNomeNaPasta(const std::string& pasta) {
    const long maximo = ::pathconf(pasta.c_str(), _PC_NAME_MAX);
    return maximo > 0 ? static_cast<std::size_t>(maximo) : NAME_MAX;
}

std::size_t MaiorCaminho() { return PATH_MAX; }

std::optional<unsigned long long> EspacoLivre(const std::string& pasta) {
    struct statvfs v {};
    if (::statvfs(pasta.c_str(), &v) != 0) return std::nullopt;
    if (v.f_favail == 0 && v.f_files != 0) return 0;  // no inode left: nothing can be created
    return static_cast<unsigned long long>(v.f_bavail) * v.f_frsize;
}

std::string PastaDeExecucaoDoUsuario() {
    std::string pasta;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x == '/') pasta = x;
    else pasta = "/run/user/" + std::to_string(::geteuid());
    struct stat st {};
    if (::lstat(pasta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !MotivoNaoPrivado(st, true).empty()) return {};
    return pasta;
}

std::string MotivoPastaNaoPrivada(const std::string& pasta) {
    struct stat st {};
    if (::lstat(pasta.c_str(), &st) != 0) return "não pôde ser examinada";
    if (S_ISLNK(st.st_mode)) return "é um link, não uma pasta";
    if (!S_ISDIR(st.st_mode)) return "não é uma pasta";
    return MotivoNaoPrivado(st, true);
}

std::string MotivoArquivoNaoPrivado(const std::string& arquivo) {
    struct stat st {};
    if (::lstat(arquivo.c_str(), &st) != 0) return "não pôde ser examinado";
    return MotivoNaoPrivado(st, S_ISDIR(st.st_mode));
}

// ---------------------------------------------------------------- reading

TArquivoLeitura::~TArquivoLeitura() { Fecha(); }

int TArquivoLeitura::Abre(const std::string& caminho) {
    Fecha();
    // O_NONBLOCK: opening a FIFO without a writer would wait for one.
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return NaoEArquivoComum;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    arquivo_ = fd;
    return 0;
}

long long TArquivoLeitura::Le(char* destino, std::size_t tamanho, int& erro) {
    const ssize_t n = ::read(arquivo_, destino, tamanho);
    erro = n < 0 ? errno : 0;
    return n;
}

void TArquivoLeitura::Fecha() {
    if (arquivo_ < 0) return;
    ::close(arquivo_);
    arquivo_ = -1;
}

// ---------------------------------------------------------------- lock files

TTravaArquivo::Resultado TTravaArquivo::Toma(const std::string& arquivo) {
    Solta();
    for (int tentativa = 0; tentativa < 10; ++tentativa) {
        const int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return Resultado::Impossivel;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return Resultado::Ocupada;
        }
        struct stat aberto {
        }, caminho{};
        if (::fstat(fd, &aberto) == 0 && ::stat(arquivo.c_str(), &caminho) == 0 && aberto.st_ino == caminho.st_ino &&
            aberto.st_dev == caminho.st_dev) {
            arquivo_ = fd;
            nome_ = arquivo;
            return Resultado::Tomada;
        }
        ::close(fd);  // removed by the holder that let go of it just now: again
    }
    return Resultado::Impossivel;
}

void TTravaArquivo::Solta() {
    if (arquivo_ < 0) return;
    ::unlink(nome_.c_str());  // while still held, so that nobody holds a file that is gone
    ::close(arquivo_);
    arquivo_ = -1;
}

// ---------------------------------------------------------------- writing

int TArquivoGravacao::Cria(const std::string& caminho) {
    Fecha();
    arquivo_ = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return arquivo_ < 0 ? errno : 0;
}

int TArquivoGravacao::Grava(const char* dados, std::size_t tamanho) {
    if (arquivo_ < 0) return EBADF;
    std::size_t feito = 0;
    while (feito < tamanho) {
        const ssize_t n = ::write(arquivo_, dados + feito, tamanho - feito);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        feito += static_cast<std::size_t>(n);
    }
    return 0;
}

int TArquivoGravacao::Conclui() {
    if (arquivo_ < 0) return EBADF;
    if (::fsync(arquivo_) != 0 && errno != EINVAL && errno != EROFS) return errno;
    const int fd = arquivo_;
    arquivo_ = -1;
    return ::close(fd) != 0 ? errno : 0;
}

void TArquivoGravacao::Fecha() {
    if (arquivo_ < 0) return;
    ::close(arquivo_);
    arquivo_ = -1;
}

int RenomeiaArquivo(const std::string& de, const std::string& para) {
    return ::rename(de.c_str(), para.c_str()) != 0 ? errno : 0;
}
