// Where an export may write: not onto the program's own files, and only where
// a file can be created, with the reason when it cannot.
#include "../../data/testes/BancoTeste.h"
#include "Destino.h"

#include <sys/mount.h>
#include <unistd.h>

namespace {

using testes::BancoTeste;
namespace fs = std::filesystem;

bool Contem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

TEST(DestinoTest, ArquivosDoProprioProgramaSaoRecusados) {
    BancoTeste banco;
    // The program's folder, as the data module sees it, with what it loads.
    const std::string pasta = banco.Pasta();
    testes::EscreveArquivo(pasta + "PraxoLib.dll", "biblioteca");
    testes::EscreveArquivo(pasta + "libfbclient.so.2", "biblioteca");
    testes::EscreveArquivo(pasta + "ExportaSintegra", "programa");
    fs::permissions(pasta + "ExportaSintegra", fs::perms::owner_all);
    const std::string outraConfiguracao = banco.Pasta() + "outra.ini";
    testes::EscreveArquivo(outraConfiguracao, "[EMPRESA]\nDatabase=" + banco.Arquivo() + "\n");
    auto dm = banco.Modulo();
    dm->DefineArquivoConfiguracao(outraConfiguracao);  // --config names another file
    for (const char* nome :
         {"PraxoLib.dll", "praxolib.DLL", "libfbclient.so.2", "ExportaSintegra", "dbxconnections.ini"}) {
        const auto motivo = MotivoDestinoRecusado(*dm, pasta + nome);
        EXPECT_TRUE(Contem(motivo, "é um arquivo do próprio programa")) << nome << ": " << motivo;
    }
    EXPECT_EQ(MotivoDestinoRecusado(*dm, pasta + "SINTEGRA_1_Março_2010.TXT"), "");
    // Elsewhere a name like a library's is the user's business.
    testes::PastaTemporaria outra;
    EXPECT_EQ(MotivoDestinoRecusado(*dm, outra.Prefixo() + "PraxoLib.dll"), "");
}

TEST(DestinoTest, PastaAusenteSemGravacaoOuNomeLongoDemaisDizemPorque) {
    BancoTeste banco;
    auto dm = banco.Modulo();
    testes::PastaTemporaria base;
    const std::string ausente = base.Prefixo() + "nao-existe/SINTEGRA.TXT";
    auto motivo = MotivoDestinoRecusado(*dm, ausente);
    EXPECT_EQ(motivo, "Não foi possível criar o arquivo " + ausente + " no caminho especificado. A pasta " +
                          base.Prefixo() + "nao-existe não existe. Informe uma pasta que exista.");

    const std::string longo = base.Prefixo() + std::string(240, 'A') + ".TXT";
    motivo = MotivoDestinoRecusado(*dm, longo);
    EXPECT_TRUE(Contem(motivo, "O nome tem 244 caracteres")) << motivo;
    EXPECT_TRUE(Contem(motivo, "Informe um nome mais curto")) << motivo;

    // A folder this user cannot write: read-only for a normal user; for
    // root, whom permissions do not stop, a read-only file system.
    const std::string fechada = base.Prefixo() + "fechada";
    fs::create_directory(fechada);
    bool montada = false;
    if (::geteuid() == 0) {
        montada = ::mount("tmpfs", fechada.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
        if (!montada) GTEST_SKIP() << "a read-only folder cannot be made for root here";
    } else {
        fs::permissions(fechada, fs::perms::owner_read | fs::perms::owner_exec);
    }
    motivo = MotivoDestinoRecusado(*dm, fechada + "/SINTEGRA.TXT");
    if (montada) ::umount2(fechada.c_str(), MNT_DETACH);
    fs::permissions(fechada, fs::perms::owner_all);
    EXPECT_TRUE(Contem(motivo, "Este usuário não pode gravar na pasta " + fechada)) << motivo;
}

}  // namespace
