#include "Plataforma.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

namespace {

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

std::optional<unsigned long long> EspacoLivre(const std::string& pasta) {
    struct statvfs v {};
    if (::statvfs(pasta.c_str(), &v) != 0) return std::nullopt;
    if (v.f_favail == 0 && v.f_files != 0) return 0;  // no inode left: nothing can be created
    return static_cast<unsigned long long>(v.f_bavail) * v.f_frsize;
}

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

std::string MotivoNaoArquivoComum(const std::string& caminho) {
    struct stat st {};
    if (::stat(caminho.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "é uma pasta";
    if (S_ISFIFO(st.st_mode)) return "é um FIFO";
    if (S_ISSOCK(st.st_mode)) return "é um socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "é um dispositivo";
    return "não é um arquivo comum";
}
