// The export of every company at once against the same companies one after
// another: 20 companies of a small month each, and 2 companies of the large
// month (bench/mes-grande.sql, the second a copy of the first).
//   BenchLote [PASTA [pequenas|grandes]]
// Builds the two databases in PASTA (the system's temporary folder by
// default) when they do not exist; measures both sets, or the one named. Each measurement runs in a child process,
// so that its peak memory is its own.
#include "DMNelvora.h"
#include "LoteExportacao.h"
#include "Medida.h"
#include "Script.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

const Data Inicio = FazData(2010, 3, 1);
const Data Fim = FazData(2010, 3, 31);

// A small month for companies 11 to 30: 400 notes of 5 items each, 100
// products in stock.
const char* const MesPequeno = R"(
INSERT INTO CIDADE VALUES (1, 'BLUMENAU', 'SC', 4202404);
INSERT INTO UNIDADE VALUES (1, 'UN', 'UN');
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE E INTEGER = 10;
DECLARE I INTEGER;
DECLARE J INTEGER;
DECLARE C VARCHAR(10);
DECLARE PRECO NUMERIC(15,5);
BEGIN
  I = 0;
  WHILE (I < 50) DO BEGIN
    I = I + 1;
    INSERT INTO CADASTRO (CODCADASTRO, NOMECLIENTE, NOMEFANTASIA, CNPJ, INSCRICAOESTADUAL, CODCIDADE)
      VALUES (:I, 'CLIENTE ' || :I, 'FANTASIA ' || :I, LPAD(:I, 8, '0') || '000100', '25' || LPAD(:I, 7, '0'), 1);
  END
  I = 0;
  WHILE (I < 100) DO BEGIN
    I = I + 1;
    INSERT INTO PRODUTO (CODPRODUTO, CODUNIDADE) VALUES (:I, 1);
    INSERT INTO PRODUTONOME (CODPRODUTO, PRODUTO, NOMEPRODUTO) VALUES (:I, 'P' || LPAD(:I, 6, '0'), 'PRODUTO ' || :I);
  END
  WHILE (E < 30) DO BEGIN
    E = E + 1;
    INSERT INTO EMPRESA (CODEMPRESA, FANTASIA, RAZAOSOCIAL, CNPJ, INSCRICAOESTADUAL, ENDERECO, NUMEROPREDIO,
      BAIRRO, CEP, DDD, TELEFONE, FAX, CONTATO, CODCIDADE)
      VALUES (:E, 'FILIAL ' || :E, 'COMERCIO FILIAL ' || :E || ' LTDA', '11222333000181', '251.000.001', 'RUA A',
              '1', 'CENTRO', '89010000', '047', '33330000', '33330001', 'ANA', 1);
    INSERT INTO RESPTECNICO VALUES (:E, 'CONTADOR', '12345678909', 'SC-1', '047', '33334444', 'c@x.com', :E);
    I = 0;
    WHILE (I < 100) DO BEGIN
      I = I + 1;
      INSERT INTO SALDOESTOQUE (CODEMPRESA, CODPRODUTO, PRECOCUSTO, ICMS, IPI, ALIQREDUCAOICMS)
        VALUES (:E, :I, 1 + MOD(:I, 50), 17, 0, 0);
    END
    I = 0;
    WHILE (I < 400) DO BEGIN
      I = I + 1;
      C = 'F' || E || '-' || I;
      PRECO = 1 + MOD(I * 13, 90);
      INSERT INTO MOVESTOQUE (CODMOVESTOQUE, CODEMPRESA, CODCADASTRO, DATAMOVIMENTO, DATADOCUMENTO, MOVIMENTO,
        AGRUPAMENTO, NUMERODOC, SERIEDOC, MODELODOC, CFOP, VALOR, VALORPRODUTOS)
        VALUES (:C, :E, 1 + MOD(:I, 50), DATEADD(MOD(:I, 31) DAY TO DATE '2010-03-01'),
                DATEADD(MOD(:I, 31) DAY TO DATE '2010-03-01'), 'S', 'NFT', :I, '1', '55', '5102', 5 * :PRECO,
                5 * :PRECO);
      J = 0;
      WHILE (J < 5) DO BEGIN
        J = J + 1;
        INSERT INTO ITEMESTOQUE (CODMOVESTOQUE, CODSEQUENCIA, CODPRODUTO, CODUNIDADE, QUANTIDADE,
          QUANTIDADEDEEMBALAGEM, PRECOUNITARIO, BASEICMS, ALIQUOTAICMS, SITUACAOTRIBUTARIA, CFOP)
          VALUES (:C, :J, 1 + MOD(:I * 7 + :J, 100), 1, 1, 1, :PRECO, :PRECO, 17, '000', '5102');
      END
    END
  END
END^
SET TERM ; ^
)";

// Company 2: a copy of the large month's company 1, each row with keys of
// its own. Each table: the columns that change, and which rows are copied.
struct Copia {
    const char* tabela;
    std::vector<std::pair<std::string, std::string>> trocas;
    const char* filtro;
};
const Copia CopiasEmpresa2[] = {
    {"EMPRESA", {{"CODEMPRESA", "2"}, {"FANTASIA", "'GRANDE 2'"}}, "CODEMPRESA = 1"},
    {"RESPTECNICO", {{"CODRESPTECNICO", "CODRESPTECNICO + 100000"}, {"CODEMPRESA", "2"}}, "CODEMPRESA = 1"},
    {"SALDOESTOQUE", {{"CODEMPRESA", "2"}}, "CODEMPRESA = 1"},
    {"ITEMESTOQUE",
     {{"CODMOVESTOQUE", "'B' || CODMOVESTOQUE"}},
     "CODMOVESTOQUE IN (SELECT CODMOVESTOQUE FROM MOVESTOQUE WHERE CODEMPRESA = 1)"},
    {"TRIBMOVESTOQUE",
     {{"CODMOVESTOQUE", "'B' || CODMOVESTOQUE"}},
     "CODMOVESTOQUE IN (SELECT CODMOVESTOQUE FROM MOVESTOQUE WHERE CODEMPRESA = 1)"},
    {"NFMOVIMENTO",
     {{"CODNOTA", "CODNOTA + 100000"}, {"CODMOVESTOQUE", "'B' || CODMOVESTOQUE"}},
     "CODNOTA IN (SELECT CODNOTA FROM NOTAFISCAL WHERE CODEMPRESA = 1)"},
    {"ECFMOVIMENTO",
     {{"CODECF", "CODECF + 100000"}, {"CODMOVESTOQUE", "'B' || CODMOVESTOQUE"}},
     "CODECF IN (SELECT CODECF FROM ECF WHERE CODEMPRESA = 1)"},
    {"MOVESTOQUE", {{"CODMOVESTOQUE", "'B' || CODMOVESTOQUE"}, {"CODEMPRESA", "2"}}, "CODEMPRESA = 1"},
    {"NOTAFISCAL", {{"CODNOTA", "CODNOTA + 100000"}, {"CODEMPRESA", "2"}}, "CODEMPRESA = 1"},
    // The second company's printers are printers of their own: one reduction per printer and day.
    {"ECF",
     {{"CODECF", "CODECF + 100000"}, {"CODEMPRESA", "2"}, {"NUMSERIEMAQECF", "'B' || NUMSERIEMAQECF"}},
     "CODEMPRESA = 1"},
    {"SINTREG60A",
     {{"COD60M", "COD60M + 100000"}, {"COD60A", "COD60A + 100000"}},
     "COD60M IN (SELECT COD60M FROM SINTREG60M WHERE CODEMPRESA = 1)"},
    {"SINTREG60M",
     {{"COD60M", "COD60M + 100000"}, {"CODEMPRESA", "2"}, {"SERIEECF", "'B' || SERIEECF"}},
     "CODEMPRESA = 1"},
};

void CopiaEmpresa1Para2(const std::string& pasta, fb::Conexao& c) {
    TFDMExporta dm(pasta);
    for (const auto& copia : CopiasEmpresa2) {
        TConjuntoDados colunas("QColunas", "QColunas",
                               {"SELECT TRIM(RDB$FIELD_NAME) AS NOME FROM RDB$RELATION_FIELDS",
                                "WHERE RDB$RELATION_NAME = :TABELA ORDER BY RDB$FIELD_POSITION"},
                               {Texto("NOME", 63)});
        colunas.DefineConexao(&dm.SQLConnectionPRAXO);
        colunas.Parametro("TABELA", std::string(copia.tabela));
        colunas.Abre();
        std::string nomes, valores;
        for (colunas.Primeiro(); !colunas.Fim(); colunas.Proximo()) {
            const std::string nome = colunas.Campo("NOME").Texto();
            std::string valor = nome;
            for (const auto& [coluna, expressao] : copia.trocas)
                if (coluna == nome) valor = expressao;
            nomes += (nomes.empty() ? "" : ", ") + nome;
            valores += (valores.empty() ? "" : ", ") + valor;
        }
        c.Executa("INSERT INTO " + std::string(copia.tabela) + " (" + nomes + ") SELECT " + valores + " FROM " +
                  copia.tabela + " WHERE " + copia.filtro);
    }
}

void CriaBanco(const std::string& pasta, bool grande) {
    const std::string banco = pasta + "empresa.fdb";
    std::fprintf(stderr, "Criando %s ...\n", banco.c_str());
    std::ofstream(pasta + "dbxconnections.ini") << "[EMPRESA]\nDatabase=" << banco << "\n";
    auto c = fb::Conexao::Cria(banco, {"PRAXO", "varelomi", {}});
    ExecutaArquivoScript(c, PRAXO_PASTA_SQL "/esquema.sql");
    if (grande) {
        ExecutaArquivoScript(c, PRAXO_BENCH_SQL);
        CopiaEmpresa1Para2(pasta, c);
    } else {
        ExecutaScript(c, MesPequeno);
    }
}

OpcoesExportacao Opcoes() {
    OpcoesExportacao o;
    o.dataInicial = Inicio;
    o.dataFinal = Fim;
    o.itensCupom = o.inventario = o.registro88 = true;
    o.dataInventario = Fim;
    return o;
}

std::vector<int> Empresas(const std::string& pasta) {
    TFDMExporta dm(pasta);
    dm.ClientEmpresaLocal.Abre();
    std::vector<int> r;
    for (dm.ClientEmpresaLocal.Primeiro(); !dm.ClientEmpresaLocal.Fim(); dm.ClientEmpresaLocal.Proximo())
        r.push_back(static_cast<int>(dm.ClientEmpresaLocal.Campo("CODEMPRESA").Inteiro()));
    return r;
}

// One company after another, each as a single export.
std::size_t UmaAUma(const std::string& pasta, const std::vector<int>& empresas) {
    fs::create_directories(pasta + "uma-a-uma");
    std::size_t linhas = 0;
    for (int empresa : empresas) {
        PedidoExportacao p;
        p.opcoes = Opcoes();
        p.opcoes.empresa = empresa;
        p.pastaPrograma = pasta;
        p.arquivo = pasta + "uma-a-uma/" + NomeArquivoPeriodo(empresa, Inicio, Fim);
        TProgressoMudo mudo;
        const auto r = TServicoExportacao(p, mudo).Executa();
        if (r.fim != FimExportacao::Exportada) throw std::runtime_error(r.mensagem);
        linhas += static_cast<std::size_t>(r.contagem.linhas);
    }
    return linhas;
}

// Every company as a batch.
std::size_t EmLote(const std::string& pasta) {
    PedidoLote p;
    p.opcoes = Opcoes();
    p.pastaPrograma = pasta;
    p.pasta = pasta + "lote";
    TObservadorLote nada;
    TLoteExportacao lote(p, nada);
    if (!lote.Inicia()) throw std::runtime_error(lote.Mensagem());
    lote.Aguarda();
    std::size_t linhas = 0;
    for (const auto& e : lote.Empresas()) {
        if (e.situacao != SituacaoEmpresa::Exportada) throw std::runtime_error(e.mensagem);
        linhas += static_cast<std::size_t>(e.resultado.contagem.linhas);
    }
    return linhas;
}

void Compara(const char* titulo, const std::string& pasta) {
    const auto empresas = Empresas(pasta);
    UmaAUma(pasta, {empresas.front()});  // once to warm the file cache
    const Medida sequencial = EmProcessoFilho([&] { return UmaAUma(pasta, empresas); });
    const Medida lote = EmProcessoFilho([&] { return EmLote(pasta); });
    // The same bytes either way.
    for (int e : empresas) {
        const auto nome = NomeArquivoPeriodo(e, Inicio, Fim);
        std::ifstream a(pasta + "uma-a-uma/" + nome, std::ios::binary), b(pasta + "lote/" + nome, std::ios::binary);
        if (!std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}))
            std::printf("  ATENÇÃO: o arquivo da empresa %d difere\n", e);
    }
    std::printf("%s (%zu empresas, %u ao mesmo tempo):\n", titulo, empresas.size(), TLoteExportacao::ParalelasPadrao());
    // The processor time shows how many cores the run kept busy (on a busy machine, fewer than it could).
    std::printf("  uma após a outra:   %8.2f s (%zu linhas, pico %ld MB, %.2f s de processador)\n", sequencial.segundos,
                sequencial.quantidade, sequencial.picoKb / 1024, sequencial.processador);
    std::printf("  em lote:            %8.2f s (%zu linhas, pico %ld MB, %.2f s de processador)\n", lote.segundos,
                lote.quantidade, lote.picoKb / 1024, lote.processador);
    std::printf("  razão lote/sequência: %.2f\n", lote.segundos / sequencial.segundos);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path raiz = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "praxo-bench-lote";
    const std::string pequenas = (raiz / "pequenas").string() + "/", grandes = (raiz / "grandes").string() + "/";
    for (const auto& [pasta, grande] : {std::pair{pequenas, false}, std::pair{grandes, true}}) {
        if (fs::exists(pasta + "empresa.fdb")) continue;
        fs::create_directories(pasta);
        const auto inicio = Relogio::now();
        CriaBanco(pasta, grande);
        std::fprintf(stderr, "  em %.1f s\n", std::chrono::duration<double>(Relogio::now() - inicio).count());
    }
    const std::string so = argc > 2 ? argv[2] : "";
    if (so.empty() || so == "pequenas") Compara("20 empresas de um mês pequeno", pequenas);
    if (so.empty() || so == "grandes") Compara("2 empresas do mês grande", grandes);
    return 0;
}
