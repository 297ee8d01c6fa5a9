#include "Destino.h"

#include "ErroSistema.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool MesmoArquivo(const std::string& a, const std::string& b) {
    std::error_code e;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, e) && !e;
}

// The writer creates "NOME.~PID-N.tmp" beside the target first.
constexpr std::size_t FolgaDoTemporario = 32;

// Files of the program's folder that the programs load or read: the
// libraries (PraxoLib.dll, any shared library), the connection file and the
// programs themselves.
bool ArquivoDoPrograma(const std::string& pastaPrograma, const std::string& caminho) {
    std::error_code e;
    const fs::path alvo(caminho);
    if (!MesmoArquivo(alvo.parent_path().string(), pastaPrograma)) return false;
    const std::string nome = alvo.filename().string();
    std::string minusculo = nome;
    for (auto& c : minusculo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (minusculo == "dbxconnections.ini" || minusculo == "praxolib.dll") return true;
    if (minusculo.size() > 4 && minusculo.compare(minusculo.size() - 4, 4, ".dll") == 0) return true;
    if (minusculo.find(".so") != std::string::npos &&
        (minusculo.size() >= 3 &&
         (minusculo.compare(minusculo.size() - 3, 3, ".so") == 0 || minusculo.find(".so.") != std::string::npos)))
        return true;
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

// Why no file can be created at `caminho`: its folder is missing, not a
// folder or not writable, or its name is too long; empty when it can.
std::string MotivoNaoCriavel(const std::string& caminho) {
    const fs::path alvo(caminho);
    const std::string pasta = alvo.has_parent_path() ? alvo.parent_path().string() : std::string(".");
    const std::string inicio = "Não foi possível criar o arquivo " + caminho + " no caminho especificado. ";
    struct stat st {};
    if (::stat(pasta.c_str(), &st) != 0)
        return inicio +
               (errno == ENOENT ? "A pasta " + pasta + " não existe"
                                : "A pasta " + pasta + ": " + DescricaoErroSistema(errno)) +
               ". Informe uma pasta que exista.";
    if (!S_ISDIR(st.st_mode)) return inicio + pasta + " não é uma pasta. Informe uma pasta que exista.";
    if (::access(pasta.c_str(), W_OK | X_OK) != 0)
        return inicio + "Este usuário não pode gravar na pasta " + pasta + " (" + DescricaoErroSistema(errno) +
               "). Escolha outra pasta, ou peça permissão de gravar nela.";
    long maximo = ::pathconf(pasta.c_str(), _PC_NAME_MAX);
    if (maximo <= 0) maximo = NAME_MAX;
    const std::string nome = alvo.filename().string();
    if (nome.size() + FolgaDoTemporario > static_cast<std::size_t>(maximo))
        return inicio + "O nome tem " + std::to_string(nome.size()) + " caracteres, e esta pasta aceita nomes de até " +
               std::to_string(static_cast<std::size_t>(maximo) - FolgaDoTemporario) + ". Informe um nome mais curto.";
    if (caminho.size() + FolgaDoTemporario >= PATH_MAX)
        return inicio + "O caminho é longo demais. Informe um caminho mais curto.";
    return {};
}

}  // namespace

std::string MotivoDestinoRecusado(TFDMExporta& dm, const std::string& caminho) {
    if (caminho.empty() || caminho.back() == '/') return "Informe o nome do arquivo a gravar.";
    struct stat st {};
    if (::stat(caminho.c_str(), &st) == 0) {
        const char* tipo = S_ISDIR(st.st_mode)                          ? "uma pasta"
                           : S_ISFIFO(st.st_mode)                       ? "um FIFO"
                           : S_ISSOCK(st.st_mode)                       ? "um socket"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "um dispositivo"
                                                                        : nullptr;
        if (tipo)
            return "O destino " + caminho + " é " + tipo + ", não um arquivo: informe o nome de um arquivo a gravar.";
    }
    if (MesmoArquivo(caminho, dm.ArquivoBancoLocal()))
        return "O destino " + caminho +
               " é o banco de dados da empresa: informe outro nome para o arquivo do Sintegra.";
    if (MesmoArquivo(caminho, dm.ArquivoConfiguracao()))
        return "O destino " + caminho +
               " é o arquivo de configuração do programa: informe outro nome para o arquivo do Sintegra.";
    if (ArquivoDoPrograma(dm.PastaPrograma(), caminho))
        return "O destino " + caminho +
               " é um arquivo do próprio programa (uma biblioteca, um programa ou a configuração que ele "
               "carrega): informe outro nome para o arquivo do Sintegra.";
    return MotivoNaoCriavel(caminho);
}
