#include "Versao.h"

#include "ArquivoIni.h"
#include "Sistema.h"

#include <filesystem>

namespace {

bool TerminaComExe(const std::string& nome) {
    return nome.size() >= 4 && IguaisSemCaixa(nome.substr(nome.size() - 4), ".exe");
}

}  // namespace

std::string GetBuildInfo(const std::string& NomeExecutavel, const std::string& Tipo, const std::string& pasta) {
    const bool comBuild = IguaisSemCaixa(Tipo, "BUILD");
    const std::string base =
        TerminaComExe(NomeExecutavel) ? NomeExecutavel.substr(0, NomeExecutavel.size() - 4) : NomeExecutavel;
    std::optional<VersaoArquivo> v;
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta.empty() ? PastaDoExecutavel() : pasta, erro)) {
        const std::string nome = entrada.path().filename().string();
        if (!IguaisSemCaixa(nome, base) && !IguaisSemCaixa(nome, base + ".exe")) continue;
        if ((v = LeVersaoDoArquivo(entrada.path().string()))) break;
    }
    if (!v) return comBuild ? "0.0.0.0" : "0.0.0";
    std::string texto = std::to_string(v->maior) + "." + std::to_string(v->menor) + "." + std::to_string(v->revisao);
    if (comBuild) texto += "." + std::to_string(v->compilacao);
    return texto;
}
