// The operating system's interface: what its callers cannot see for themselves.
#include "Sistema.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The program's folder is where the executable lies, whatever the working
// folder: a program started from elsewhere still finds its configuration.
TEST(ProgramaTest, PastaDoExecutavelNaoEAPastaDeTrabalho) {
    const fs::path anterior = fs::current_path();
    const fs::path outra = fs::temp_directory_path();
    fs::current_path(outra);
    const std::string caminho = CaminhoDoExecutavel();
    const std::string pasta = PastaDoExecutavel();
    fs::current_path(anterior);
    EXPECT_EQ(fs::canonical(caminho), fs::canonical(PRAXO_EXECUTAVEL_TESTE));
    ASSERT_FALSE(pasta.empty());
    EXPECT_EQ(pasta.back(), '/');
    EXPECT_EQ(fs::canonical(pasta), fs::canonical(fs::path(PRAXO_EXECUTAVEL_TESTE).parent_path()));
    EXPECT_NE(fs::canonical(pasta), fs::canonical(outra));
}

TEST(ProgramaTest, ProcessoExiste) {
    EXPECT_TRUE(ProcessoExiste(IdDoProcesso()));
    EXPECT_TRUE(ProcessoExiste(1));  // another user's: it exists all the same
    EXPECT_FALSE(ProcessoExiste(0));
    EXPECT_FALSE(ProcessoExiste(-1));
}

// Two holds on one lock file exclude each other also inside one process (two
// runs of one window), and the file goes with the hold.
TEST(TravaArquivoTest, UmaTravaPorVezEOArquivoSaiComEla) {
    const fs::path pasta = fs::temp_directory_path() / ("trava-" + std::to_string(IdDoProcesso()));
    fs::create_directories(pasta);
    const std::string nome = (pasta / "SAIDA.TXT.trava").string();
    {
        TTravaArquivo primeira, segunda;
        EXPECT_EQ(primeira.Toma(nome), TTravaArquivo::Resultado::Tomada);
        EXPECT_EQ(segunda.Toma(nome), TTravaArquivo::Resultado::Ocupada);
        primeira.Solta();
        EXPECT_FALSE(fs::exists(nome));
        EXPECT_EQ(segunda.Toma(nome), TTravaArquivo::Resultado::Tomada);
        EXPECT_TRUE(fs::exists(nome));
    }
    EXPECT_FALSE(fs::exists(nome));
    TTravaArquivo semPasta;
    EXPECT_EQ(semPasta.Toma((pasta / "nao-existe" / "X.trava").string()), TTravaArquivo::Resultado::Impossivel);
    fs::remove_all(pasta);
}

// What a waiter of signals hands on, in order.
class Recebidos {
public:
    void Anota(SinalTermino s) {
        std::lock_guard trava(m_);
        sinais_.push_back(s);
        mudou_.notify_all();
    }
    void AguardaQuantos(std::size_t n) {
        std::unique_lock trava(m_);
        mudou_.wait(trava, [&] { return sinais_.size() >= n; });
    }
    std::vector<SinalTermino> Todos() {
        std::lock_guard trava(m_);
        return sinais_;
    }

private:
    std::mutex m_;
    std::condition_variable mudou_;
    std::vector<SinalTermino> sinais_;
};

// Each signal reaches the function once, with its name; ending the waiter
// (which wakes its thread with one of the same signals) reaches it never.
TEST(EsperaSinaisTest, CadaSinalUmaVezEOFimNenhuma) {
    Recebidos recebidos;
    {
        TEsperaSinais espera({SinalTermino::Interrupcao, SinalTermino::Termino, SinalTermino::Desligamento},
                             [&](SinalTermino s) { recebidos.Anota(s); });
        ASSERT_TRUE(espera.Ativa());
        ::kill(::getpid(), SIGTERM);
        recebidos.AguardaQuantos(1);
        ::kill(::getpid(), SIGHUP);
        recebidos.AguardaQuantos(2);
        ::kill(::getpid(), SIGINT);
        recebidos.AguardaQuantos(3);
    }
    EXPECT_EQ(recebidos.Todos(),
              (std::vector{SinalTermino::Termino, SinalTermino::Desligamento, SinalTermino::Interrupcao}));
}

TEST(EsperaSinaisTest, SemSinalTerminaSemChamar) {
    Recebidos recebidos;
    {
        TEsperaSinais espera({SinalTermino::Termino}, [&](SinalTermino s) { recebidos.Anota(s); });
        EXPECT_TRUE(espera.Ativa());
    }
    EXPECT_TRUE(recebidos.Todos().empty());
}

TEST(EsperaSinaisTest, SituacaoDeSaida) {
    EXPECT_EQ(SituacaoDeSaida(SinalTermino::Interrupcao), 130);
    EXPECT_EQ(SituacaoDeSaida(SinalTermino::Termino), 143);
    EXPECT_EQ(SituacaoDeSaida(SinalTermino::Desligamento), 129);
}

}  // namespace
