// ExportaSintegra run as a program: its outputs and exit statuses.
#include "../../data/testes/Processo.h"
#include "BaseComando.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using testes::BaseComando;
using testes::ExecucaoPrograma;
using testes::LeArquivo;
using testes::Vendas;

class ComandoTest : public ::testing::Test {
protected:
    // Starts the command; `aoIniciar` runs while it runs.
    ExecucaoPrograma Roda(std::vector<std::string> argumentos, const std::function<void(pid_t)>& aoIniciar = {},
                          fs::path saida = {}, std::string programa = PRAXO_EXPORTA_SINTEGRA) {
        return testes::RodaPrograma(programa, std::move(argumentos), pasta.Caminho(), aoIniciar, std::move(saida));
    }
    std::vector<std::string> Periodo(std::vector<std::string> extra) {
        std::vector<std::string> a = {"--config", banco->Pasta() + "dbxconnections.ini", "--saida", Arquivo()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::string Arquivo() const { return (pasta.Caminho() / "saida" / "SAIDA.TXT").string(); }
    void SetUp() override { fs::create_directory(pasta.Caminho() / "saida"); }

    testes::PastaTemporaria pasta;
    std::unique_ptr<testes::BancoTeste> banco =
        std::make_unique<testes::BancoTeste>(std::string(BaseComando) + Vendas(3));
};

TEST_F(ComandoTest, AjudaExplicaCadaOpcao) {
    const auto r = Roda({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* opcao :
         {"--empresa", "--mes", "--ano", "--inicio", "--fim", "--itens-cupom", "--paf-ecf", "--inventario", "--reg88",
          "--novo-contador", "--assinar", "--saida", "--config", "--sem-verificacao"})
        EXPECT_NE(r.saida.find(opcao), std::string::npos) << opcao;
}

TEST_F(ComandoTest, ExportaEContaOsRegistros) {
    const auto r = Roda(Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010", "--reg88"}));
    EXPECT_EQ(r.status, 0) << r.erros;
    EXPECT_NE(r.saida.find(Arquivo()), std::string::npos);
    EXPECT_NE(r.saida.find("registros 50: 3"), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("registros 54: 3"), std::string::npos) << r.saida;
    EXPECT_NE(r.erros.find("Etapa : 9 / 9"), std::string::npos) << r.erros;
    // No accountant in the database: the 88EC goes out blank, and the user is told.
    EXPECT_NE(r.erros.find("não tem responsável técnico (contador) cadastrado"), std::string::npos) << r.erros;
    EXPECT_EQ(LeArquivo(Arquivo()).size() % 128, 0u);
    // The written file is checked as the authority's validator would.
    EXPECT_NE(r.saida.find("Verificação do arquivo: "), std::string::npos) << r.saida;
    const auto sem = Roda(Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010", "--sem-verificacao"}));
    EXPECT_EQ(sem.status, 0) << sem.erros;
    EXPECT_EQ(sem.saida.find("Verificação"), std::string::npos) << sem.saida;
}

TEST_F(ComandoTest, ErrosSaoClarosENaoGravamArquivo) {
    struct Caso {
        std::vector<std::string> argumentos;
        int status;
        std::string mensagem;
    } casos[] = {
        {{}, 2, "Informe a empresa"},
        {{"--empresa", "1"}, 2, "Informe o período"},
        {{"--empresa", "1", "--mes", "3", "--ano", "2010", "--inicio", "01/03/2010"}, 2, "Informe o período"},
        {{"--empresa", "x", "--mes", "3", "--ano", "2010"}, 2, "Valor inválido para --empresa"},
        {{"--empresa", "1", "--mes", "3", "--ano", "2010", "--nada"}, 2, "Opção desconhecida: --nada"},
        {{"--empresa", "1", "--inicio", "31/02/2010", "--fim", "01/03/2010"}, 2, "Data inválida para --inicio"},
        {{"--empresa", "1", "--mes", "3", "--ano", "0"}, 1, "Ano informado inválido."},
        {{"--empresa", "1", "--mes", "13", "--ano", "2010"}, 1, "O período informado é inválido."},
        {{"--empresa", "1", "--inicio", "10/03/2010", "--fim", "05/03/2010"}, 1, "O período informado é inválido."},
        {{"--empresa", "9", "--mes", "3", "--ano", "2010"}, 1, "A empresa 9 não existe"},
        {{"--empresa", "1", "--mes", "4", "--ano", "2010"}, 1, "Não existem informações a serem exportadas"},
        {{"--empresa", "1", "--mes", "3", "--ano", "10"}, 1, "Ano informado inválido: 10"},
        {{"--empresa", "1", "--mes", "3", "--ano", "2100"}, 1, "Ano informado inválido"},
        {{"--empresa", "1", "--inicio", "01/03/10", "--fim", "31/03/2010"}, 2, "Data inválida para --inicio"},
        {{"--empresa", "1", "--inicio", "01/03/1899", "--fim", "31/03/2010"}, 2, "o ano vai de 1900 a 2099"},
        {{"--empresa", "3", "--mes", "3", "--ano", "2010"}, 1, "A empresa 3 está sem cidade"},
        {{"--empresa", "1", "--mes", "3", "--ano", "2010", "--saida", ""}, 2, "Informe o nome do arquivo"},
    };
    for (const auto& c : casos) {
        const auto r = Roda(Periodo(c.argumentos));
        EXPECT_EQ(r.status, c.status) << r.erros;
        EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << r.erros;
        EXPECT_TRUE(fs::is_empty(pasta.Caminho() / "saida"));
    }
}

// A destination that is not a plain file, or that is the database or the
// configuration, is refused before anything is read, and is left as it was.
TEST_F(ComandoTest, DestinoQueDestruiriaOutroArquivoERecusado) {
    const fs::path fifo = pasta.Caminho() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string ini = banco->Pasta() + "dbxconnections.ini";
    const auto tamanhoBanco = fs::file_size(banco->Arquivo());
    const std::pair<std::string, std::string> casos[] = {
        {banco->Arquivo(), "é o banco de dados da empresa"},
        {(pasta.Caminho() / "saida").string(), "é uma pasta"},
        {fifo.string(), "é um FIFO"},
        {"/dev/null", "é um dispositivo"},
        {ini, "é o arquivo de configuração"},
    };
    for (const auto& [destino, mensagem] : casos) {
        auto argumentos = Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010"});
        argumentos[3] = destino;  // --saida
        const auto r = Roda(argumentos);
        EXPECT_EQ(r.status, 1) << destino;
        EXPECT_NE(r.erros.find(mensagem), std::string::npos) << r.erros;
    }
    EXPECT_EQ(fs::file_size(banco->Arquivo()), tamanhoBanco);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(pasta.Caminho() / "saida"));
    EXPECT_NE(LeArquivo(ini).find("[EMPRESA]"), std::string::npos);
}

// A configuration that is not a plain file is refused at once, without being
// read: a FIFO would hold the command forever, /dev/zero would never end.
TEST_F(ComandoTest, ConfiguracaoQueNaoEArquivoERecusadaSemLer) {
    const fs::path fifo = pasta.Caminho() / "dbxconnections.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path grande = pasta.Caminho() / "grande.ini";
    fs::copy_file(banco->Pasta() + "dbxconnections.ini", grande);
    fs::resize_file(grande, 2u << 20);
    const std::pair<std::string, std::string> casos[] = {
        {fifo.string(), "é um FIFO"},
        {"/dev/zero", "é um dispositivo"},
        {grande.string(), "tem mais de 1 MB"},
    };
    for (const auto& [config, mensagem] : casos) {
        const auto r =
            Roda({"--config", config, "--saida", Arquivo(), "--empresa", "1", "--mes", "3", "--ano", "2010"});
        EXPECT_EQ(r.status, 1) << config << ": " << r.erros;
        EXPECT_NE(r.erros.find("O arquivo de configuração " + config + " " + mensagem), std::string::npos) << r.erros;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(pasta.Caminho() / "saida"));
}

// A signal that arrives while the command is about to read a FIFO named as its
// configuration ends it at once: the command stops itself before the
// configuration is read (PRAXO_PARA_EM), and is sent SIGTERM there.
TEST_F(ComandoTest, ConfiguracaoFifoComSinalTerminaNaHora) {
    const fs::path fifo = pasta.Caminho() / "dbxconnections.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("PRAXO_PARA_EM", "configuracao", 1);
    const auto r =
        Roda({"--config", fifo.string(), "--saida", Arquivo(), "--empresa", "1", "--mes", "3", "--ano", "2010"},
             [](pid_t pid) {
                 int st = 0;
                 ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
                 ASSERT_TRUE(WIFSTOPPED(st));
                 ::kill(pid, SIGTERM);
                 ::kill(pid, SIGCONT);
             });
    ::unsetenv("PRAXO_PARA_EM");
    EXPECT_EQ(r.status, 143) << r.erros;
    EXPECT_NE(r.erros.find("nenhum arquivo foi gravado"), std::string::npos) << r.erros;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(pasta.Caminho() / "saida"));
}

// The program's own files, beside it, are never replaced by an export: the
// maker's library, any other library, the connection file and the program.
TEST_F(ComandoTest, DestinoQueEArquivoDoProgramaERecusado) {
    const fs::path pastaPrograma = pasta.Caminho() / "programa";
    fs::create_directory(pastaPrograma);
    const fs::path programa = pastaPrograma / "ExportaSintegra";
    fs::copy_file(PRAXO_EXPORTA_SINTEGRA, programa);
    const std::string conteudo = "MZ biblioteca do fabricante";
    const std::vector<std::string> nomes = {"PraxoLib.dll", "praxolib.DLL", "libfbclient.so.2", "dbxconnections.ini"};
    for (const auto& nome : nomes) testes::EscreveArquivo(pastaPrograma / nome, conteudo);
    const auto tamanhoPrograma = fs::file_size(programa);
    for (const auto& nome :
         {"PraxoLib.dll", "praxolib.DLL", "libfbclient.so.2", "dbxconnections.ini", "ExportaSintegra", "Outra.dll"}) {
        const auto r = Roda({"--config", banco->Pasta() + "dbxconnections.ini", "--saida",
                             (pastaPrograma / nome).string(), "--empresa", "1", "--mes", "3", "--ano", "2010"},
                            {}, {}, programa.string());
        EXPECT_EQ(r.status, 1) << nome << ": " << r.erros;
        EXPECT_NE(r.erros.find("é um arquivo do próprio programa"), std::string::npos) << nome << ": " << r.erros;
    }
    for (const auto& nome : nomes) EXPECT_EQ(LeArquivo(pastaPrograma / nome), conteudo) << nome;
    EXPECT_EQ(fs::file_size(programa), tamanhoPrograma);
    EXPECT_FALSE(fs::exists(pastaPrograma / "Outra.dll"));
    EXPECT_EQ(std::distance(fs::directory_iterator(pastaPrograma), {}), static_cast<std::ptrdiff_t>(nomes.size() + 1));
}

TEST_F(ComandoTest, ConfiguracaoAusenteEErroDoBanco) {
    const auto r = Roda(
        {"--config", (pasta.Caminho() / "nao-existe.ini").string(), "--empresa", "1", "--mes", "3", "--ano", "2010"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.erros.find("Driver/Connection Registry File"), std::string::npos) << r.erros;
}

// Ctrl-C, SIGTERM and SIGHUP, early or late in the run, stop it and publish
// nothing: the earlier file stays byte for byte and no temporary file is left.
// The command stops itself when the stage begins (PRAXO_PARA_EM), so the
// signal always arrives in that stage.
TEST_F(ComandoTest, InterrupcoesNaoPublicamNada) {
    const std::string anterior = std::string(126, 'A') + "\r\n";
    for (const char* etapa : {"Etapa : 1 / 9", "Etapa : 8 / 9"})
        for (const auto& [sinal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
            testes::EscreveArquivo(Arquivo(), anterior);
            ::setenv("PRAXO_PARA_EM", etapa, 1);
            const auto r = Roda(Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010"}), [&](pid_t pid) {
                int st = 0;
                ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
                ASSERT_TRUE(WIFSTOPPED(st)) << etapa;
                ::kill(pid, sinal);
                ::kill(pid, SIGCONT);
            });
            ::unsetenv("PRAXO_PARA_EM");
            EXPECT_EQ(r.status, status) << etapa << " " << sinal << ": " << r.erros;
            EXPECT_NE(r.erros.find("nenhum arquivo foi gravado"), std::string::npos) << r.erros;
            EXPECT_EQ(LeArquivo(Arquivo()), anterior) << etapa << " " << sinal;
            EXPECT_EQ(std::distance(fs::directory_iterator(pasta.Caminho() / "saida"), {}), 1) << etapa;
        }
}

// A signal that arrives once the file has its name changes nothing of it: the
// command ends in order, with the file complete and the status of a done
// export. The command stops itself right after the rename (PRAXO_PARA_EM), so
// the signal always arrives there; then it either waits until the signal has
// reached the run, or goes on at once (PRAXO_SEGUE) so that the signal's
// handling races the command's ending. The runs are repeated because that
// ending once raced with the engine's own shutdown and crashed or hung now
// and then.
TEST_F(ComandoTest, SinalDepoisDePublicarTerminaEmOrdem) {
    const auto referencia = Roda(Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010"}));
    ASSERT_EQ(referencia.status, 0) << referencia.erros;
    const std::string completo = LeArquivo(Arquivo());
    ASSERT_EQ(completo.size() % 128, 0u);
    ::setenv("PRAXO_PARA_EM", "publicado", 1);
    const int sinais[] = {SIGTERM, SIGINT, SIGHUP};
    for (int vez = 0; vez < 40; ++vez) {
        const int sinal = sinais[vez % 3];
        const bool segue = vez % 2 == 1;
        if (segue) ::setenv("PRAXO_SEGUE", "1", 1);
        else ::unsetenv("PRAXO_SEGUE");
        testes::EscreveArquivo(Arquivo(), std::string(126, 'A') + "\r\n");
        bool parou = false;
        const auto r = Roda(Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010"}), [&](pid_t pid) {
            int st = 0;
            ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
            parou = WIFSTOPPED(st);
            ::kill(pid, sinal);
            ::kill(pid, SIGCONT);
        });
        ASSERT_TRUE(parou) << vez;
        ASSERT_EQ(r.status, 0) << "vez " << vez << ", sinal " << sinal << ": " << r.erros;
        EXPECT_NE(r.saida.find("total de linhas"), std::string::npos) << r.saida;
        if (!segue) {
            EXPECT_NE(r.erros.find("o arquivo " + Arquivo() + " foi gravado completo"), std::string::npos) << r.erros;
        }
        EXPECT_EQ(r.erros.find("nenhum arquivo foi gravado"), std::string::npos) << r.erros;
        EXPECT_EQ(LeArquivo(Arquivo()), completo) << vez;
        EXPECT_EQ(std::distance(fs::directory_iterator(pasta.Caminho() / "saida"), {}), 1) << vez;
    }
    ::unsetenv("PRAXO_SEGUE");
    ::unsetenv("PRAXO_PARA_EM");
}

// The window and the command (or two of either) work on one embedded
// database at the same time.
TEST_F(ComandoTest, DoisProgramasNoMesmoBanco) {
    auto dm = banco->Modulo();
    dm->ClientEmpresaLocal.Abre();  // this program holds the database open
    const auto r = Roda(Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010"}));
    EXPECT_EQ(r.status, 0) << r.erros;
    dm->ClientEmpresaLocal.Fecha();
    dm->ClientEmpresaLocal.Abre();  // and still reads it afterwards
    EXPECT_FALSE(dm->ClientEmpresaLocal.Vazio());
}

// In PAF-ECF mode a missing maker's library fails at once, before the
// database is even opened (here it could not be: the configuration names none).
TEST_F(ComandoTest, ModoPafEcfSemBibliotecaFalhaAntesDeLerOBanco) {
    const fs::path programa = pasta.Caminho() / "ExportaSintegra";
    fs::copy_file(PRAXO_EXPORTA_SINTEGRA, programa);
    testes::EscreveArquivo(pasta.Caminho() / "dbxconnections.ini",
                           "[EMPRESA]\nDatabase=" + (pasta.Caminho() / "nao-existe.fdb").string() + "\n");
    const auto r = Roda({"--empresa", "1", "--mes", "3", "--ano", "2010", "--assinar", "--saida", Arquivo()}, {}, {},
                        programa.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.erros.find("PraxoLib.Dll não disponível."), std::string::npos) << r.erros;
    EXPECT_EQ(r.erros.find("nao-existe.fdb"), std::string::npos) << r.erros;
    EXPECT_TRUE(fs::is_empty(pasta.Caminho() / "saida"));
}

// Without --saida the file is named after the period, as the window names
// it: a month, or the dates of a period that is not exactly one month.
TEST_F(ComandoTest, NomeDoArquivoDoPeriodo) {
    const fs::path pastaPrograma = pasta.Caminho() / "programa";
    fs::create_directory(pastaPrograma);
    const fs::path programa = pastaPrograma / "ExportaSintegra";
    fs::copy_file(PRAXO_EXPORTA_SINTEGRA, programa);
    const std::pair<std::vector<std::string>, std::string> casos[] = {
        {{"--mes", "3", "--ano", "2010"}, "SINTEGRA_1_Março_2010.TXT"},
        {{"--inicio", "01/03/2010", "--fim", "31/03/2010"}, "SINTEGRA_1_Março_2010.TXT"},
        {{"--inicio", "15/02/2010", "--fim", "12/03/2010"}, "SINTEGRA_1_15-02-2010_a_12-03-2010.TXT"},
    };
    for (const auto& [periodo, nome] : casos) {
        std::vector<std::string> argumentos = {"--config", banco->Pasta() + "dbxconnections.ini", "--empresa", "1"};
        argumentos.insert(argumentos.end(), periodo.begin(), periodo.end());
        const auto r = Roda(argumentos, {}, {}, programa.string());
        EXPECT_EQ(r.status, 0) << r.erros;
        EXPECT_EQ(r.saida.rfind((pastaPrograma / nome).string() + "\n", 0), 0u) << r.saida;
        EXPECT_TRUE(fs::exists(pastaPrograma / nome)) << nome;
    }
}

// A run holds its file while it works: a second command on the same file is
// refused at once, names the file and leaves it alone.
TEST_F(ComandoTest, MesmoArquivoEmDuasExportacoesAoMesmoTempo) {
    ::setenv("PRAXO_PARA_EM", "Etapa : 1 / 9", 1);
    ExecucaoPrograma segunda;
    const auto primeira = Roda(Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010"}), [&](pid_t pid) {
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(st));
        ::unsetenv("PRAXO_PARA_EM");
        segunda = Roda(Periodo({"--empresa", "1", "--inicio", "01/03/2010", "--fim", "10/03/2010"}), {},
                       pasta.Caminho() / "stdout2.txt");
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
    });
    ::unsetenv("PRAXO_PARA_EM");
    EXPECT_EQ(segunda.status, 1);
    EXPECT_NE(segunda.erros.find(Arquivo()), std::string::npos) << segunda.erros;
    EXPECT_NE(segunda.erros.find("já está sendo gravado por outra exportação"), std::string::npos) << segunda.erros;
    EXPECT_EQ(primeira.status, 143);
    EXPECT_TRUE(fs::is_empty(pasta.Caminho() / "saida"));
}

// A failed write of the record counts is an error, though the file is there.
TEST_F(ComandoTest, SaidaPadraoQueFalhaDaErro) {
    const auto r = Roda(Periodo({"--empresa", "1", "--mes", "3", "--ano", "2010"}), {}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.erros.find("Não foi possível escrever na saída padrão: o disco está cheio"), std::string::npos)
        << r.erros;
    EXPECT_TRUE(fs::exists(Arquivo()));
}

}  // namespace
