// Speed and memory of the check on a generated file of one million lines:
// 100,000 notes of five items, 1,000 printer days with their coupons, the
// summary documents, the inventory and 20,000 products.
//   BenchVerificacao [PASTA]   (the file is written there, by default the temporary folder)
#include "Sintegra.h"
#include "Verificacao.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

using Relogio = std::chrono::steady_clock;

sintegra::Data D(int dia) {
    return std::chrono::year_month_day{std::chrono::year{2010}, std::chrono::March,
                                       std::chrono::day{static_cast<unsigned>(dia)}};
}

long PicoMemoriaKB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

constexpr int Produtos = 20000;
std::string Produto(int i) {
    char t[16];
    std::snprintf(t, sizeof t, "P%05d", i % Produtos + 1);
    return t;
}

void Gera(const std::string& pasta, const std::string& nome) {
    sintegra::tSintegra s(pasta);
    if (!s.AbreArquivo(nome)) throw std::runtime_error(s.MensagemFalhaCriacao());
    const std::string cnpj = "83512494000110", ie = "254356710";
    s.Registro10(cnpj, ie, "EMPRESA DE TESTE LTDA", "FLORIANOPOLIS", "SC", "4832223345", D(1), D(31), 3, 3, 1);
    s.Registro11("RUA FELIPE SCHMIDT", "515", "", "CENTRO", "88010001", "JOAO", "04832223344");
    constexpr int Notas = 100000, Itens = 5;
    for (int n = 1; n <= Notas; ++n)
        s.Registro50("22333444000181", "253987652", D(n % 28 + 1), "SC", "01", "1", std::to_string(n), "5102", "P",
                     Itens * 10.0, Itens * 10.0, Itens * 1.7, 0, 0, 17, "N");
    int p = 0;
    for (int n = 1; n <= Notas; ++n)
        for (int i = 1; i <= Itens; ++i)
            s.Registro54("22333444000181", "01", "1", std::to_string(n), "5102", "000", std::to_string(i), Produto(p++),
                         1, 10, 0, 10, 0, 0, 17);
    const std::string impressoras[] = {"BE051075600000012345", "DR0208BR000000067890"};
    for (int dia = 0; dia < 1000; ++dia) {
        const std::string& ecf = impressoras[dia % 2];
        const auto data = D(dia % 28 + 1);
        s.Registro60M(ecf, "1", data, "2D", dia * 300, dia * 300 + 299, dia, 1, 300, 1000000 + dia * 300.0);
        for (const char* aliquota : {"1700", "1200", "0700", "FF", "II"}) s.Registro60A(ecf, aliquota, data, 60);
        for (int i = 0; i < 50; ++i) s.Registro60D(ecf, Produto(p++), data, "1700", 1, 6, 6, 1.02);
        for (int i = 0; i < 299; ++i) s.Registro60I(ecf, "2D", data, Produto(p++), "1700", i + 1, 1, 1, 1, 1, 0.17);
    }
    for (int i = 0; i < 20000; ++i) s.Registro60R("032010", Produto(i), "1700", 1, 10, 10);
    for (int i = 0; i < 1000; ++i) s.Registro61(2, "D  ", D(i % 28 + 1), i * 10, i * 10 + 9, 10, 10, 1.7, 0, 0, 17);
    for (int i = 0; i < 2000; ++i) s.Registro61R(3, 2010, Produto(i), 1, 10, 10, 17);
    for (int i = 0; i < 2000; ++i) s.Registro74(Produto(i), D(31), "SC", 1, 10);
    for (int i = 0; i < Produtos; ++i)
        s.Registro75(Produto(i), "", D(1), D(31), "PRODUTO " + Produto(i), "UN", 0, 17, 0, 0);
    for (auto [tipo, qtd] : {std::pair{"50", s.Qtd50()},
                             {"54", s.Qtd54()},
                             {"60", s.Qtd60()},
                             {"61", s.Qtd61()},
                             {"74", s.Qtd74()},
                             {"75", s.Qtd75()},
                             {"88", s.Qtd88()}})
        s.Registro90(cnpj, ie, tipo, qtd);
    s.Registro90(cnpj, ie, "99", s.QtdTotal() + 3);
    s.FechaArquivo();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string pasta =
        (argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path()).string() + "/";
    const std::string nome = "BENCH_VERIFICACAO.TXT";
    Gera(pasta, nome);
    const std::string caminho = pasta + nome;
    const auto bytes = std::filesystem::file_size(caminho);
    const long memoriaAntes = PicoMemoriaKB();

    // Once to bring the file into the page cache, then the measured runs.
    double melhor = 1e9;
    verificacao::Resumo resumo;
    verificacao::Contagem contagem;
    for (int vez = 0; vez < 4; ++vez) {
        std::ifstream f(caminho, std::ios::binary);
        const auto inicio = Relogio::now();
        verificacao::VerificaFluxo(f, {}, &resumo, &contagem);
        const double s = std::chrono::duration<double>(Relogio::now() - inicio).count();
        if (vez > 0) melhor = std::min(melhor, s);
    }
    std::printf("arquivo: %llu linhas, %.1f MB\n", static_cast<unsigned long long>(resumo.Linhas),
                static_cast<double>(bytes) / 1e6);
    std::printf("achados: %llu ERRO, %llu AVISO\n", static_cast<unsigned long long>(contagem.Erros),
                static_cast<unsigned long long>(contagem.Avisos));
    std::printf("tempo da verificação (melhor de 3): %.3f s, %.2f milhões de linhas por segundo\n", melhor,
                static_cast<double>(resumo.Linhas) / melhor / 1e6);
    std::printf("memória: pico %.1f MB (%.1f MB antes da verificação, gerando o arquivo)\n",
                static_cast<double>(PicoMemoriaKB()) / 1024.0, static_cast<double>(memoriaAntes) / 1024.0);
    std::filesystem::remove(caminho);
    return 0;
}
