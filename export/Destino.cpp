#include "Destino.h"

#include "ErroSistema.h"
#include "Sistema.h"

#include <cerrno>
#include <filesystem>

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
    return ArquivoExecutavel(caminho);
}

// Why no file can be created at `caminho`: its folder is missing, not a
// folder or not writable, or its name is too long; empty when it can.
std::string MotivoNaoCriavel(const std::string& caminho) {
    const fs::path alvo(caminho);
    const std::string pasta = alvo.has_parent_path() ? alvo.parent_path().string() : std::string(".");
    const std::string inicio = "Não foi possível criar o arquivo " + caminho + " no caminho especificado. ";
    int erro = 0;
    const auto tipo = TipoDoCaminho(pasta, &erro);
    if (tipo == TipoCaminho::Inexistente)
        return inicio +
               (erro == ENOENT ? "A pasta " + pasta + " não existe"
                               : "A pasta " + pasta + ": " + DescricaoErroSistema(erro)) +
               ". Informe uma pasta que exista.";
    if (tipo != TipoCaminho::Pasta) return inicio + pasta + " não é uma pasta. Informe uma pasta que exista.";
    if (const int e = ErroAoGravarNaPasta(pasta); e != 0)
        return inicio + "Este usuário não pode gravar na pasta " + pasta + " (" + DescricaoErroSistema(e) +
               "). Escolha outra pasta, ou peça permissão de gravar nela.";
    const std::size_t maximo = MaiorNomeNaPasta(pasta);
    const std::string nome = alvo.filename().string();
    if (nome.size() + FolgaDoTemporario > maximo)
        return inicio + "O nome tem " + std::to_string(nome.size()) + " caracteres, e esta pasta aceita nomes de até " +
               std::to_string(maximo - FolgaDoTemporario) + ". Informe um nome mais curto.";
    if (caminho.size() + FolgaDoTemporario >= MaiorCaminho())
        return inicio + "O caminho é longo demais. Informe um caminho mais curto.";
    return {};
}

}  // namespace

std::string MotivoDestinoRecusado(TFDMExporta& dm, const std::string& caminho) {
    if (caminho.empty() || caminho.back() == '/') return "Informe o nome do arquivo a gravar.";
    const auto tipo = TipoDoCaminho(caminho);
    const char* nomeTipo = tipo == TipoCaminho::Pasta         ? "uma pasta"
                           : tipo == TipoCaminho::Fifo        ? "um FIFO"
                           : tipo == TipoCaminho::Socket      ? "um socket"
                           : tipo == TipoCaminho::Dispositivo ? "um dispositivo"
                                                              : nullptr;
    if (nomeTipo)
        return "O destino " + caminho + " é " + nomeTipo + ", não um arquivo: informe o nome de um arquivo a gravar.";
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
