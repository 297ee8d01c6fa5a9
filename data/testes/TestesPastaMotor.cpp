// The embedded engine's folder is the user's own and has room, every path
// opens whatever its accents and the machine's locale, a configuration that
// is not a file is refused without being read, and each fault of the engine's
// surroundings says what is wrong and what to do.
#include "ArquivoIni.h"
#include "BancoTeste.h"
#include "Processo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using testes::AmbienteLimpo;
using testes::Aspas;
using testes::BancoTeste;
using testes::Executa;
using testes::PastaTemporaria;
namespace fs = std::filesystem;

const std::string CriaBanco = PRAXO_CRIABANCO;
const std::string Esquema = (testes::PastaSql / "esquema.sql").string();

bool Root() { return ::geteuid() == 0; }

std::string PastaDoMotorEm(const PastaTemporaria& base) {
    return base.Prefixo() + "praxo-firebird-" + std::to_string(::geteuid());
}

// CriaBanco as a program started with TMPDIR=base, so that its engine folder
// is base/praxo-firebird-<uid>; `extra` adds variables.
testes::Execucao CriaBancoEm(const PastaTemporaria& base, const std::string& banco, const std::string& extra = {}) {
    return Executa(AmbienteLimpo("TMPDIR=" + Aspas(base.Caminho().string()) + " " + extra) + Aspas(CriaBanco) + " " +
                   Aspas(banco) + " " + Aspas(Esquema));
}

// The user's runtime folder, when the machine has one, comes before TMPDIR.
bool SemPastaDeExecucao() { return !fs::exists("/run/user/" + std::to_string(::geteuid())); }

std::vector<std::string> Conteudo(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::recursive_directory_iterator(pasta)) nomes.push_back(e.path().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

bool Contem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

// A tmpfs mounted for one test (root only), unmounted at the end.
class Tmpfs {
public:
    Tmpfs(const fs::path& pasta, const std::string& opcoes) : pasta_(pasta) {
        fs::create_directories(pasta);
        montado_ = ::mount("tmpfs", pasta.c_str(), "tmpfs", 0, opcoes.c_str()) == 0;
    }
    ~Tmpfs() {
        if (montado_) ::umount2(pasta_.c_str(), MNT_DETACH);
    }
    bool Montado() const { return montado_; }
    bool SomenteLeitura() { return ::mount(nullptr, pasta_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    fs::path pasta_;
    bool montado_ = false;
};

// ------------------------------------------------------------ the engine's folder

TEST(PastaMotorTest, PastaDeOutroDonoOuQueOutrosGravamERecusadaSemSerLida) {
    if (!SemPastaDeExecucao()) GTEST_SKIP() << "this machine has a runtime folder for the user";
    struct Caso {
        const char* nome;
        bool precisaRoot;
        std::function<void(const std::string& pasta)> planta;
        std::vector<std::string> trechos;
    };
    const Caso casos[] = {
        {"pasta de outro usuário",
         true,
         [](const std::string& p) { ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); },
         {"pertence a outro usuário (uid 65534)"}},
        {"pasta que o grupo grava",
         false,
         [](const std::string& p) { ASSERT_EQ(::chmod(p.c_str(), 0770), 0); },
         {"pode ser gravada por outros usuários (permissões 0770)"}},
        {"configuração que outros gravam",
         false,
         [](const std::string& p) { ASSERT_EQ(::chmod((p + "/raiz-1/plugins.conf").c_str(), 0666), 0); },
         {"raiz-1/plugins.conf", "pode ser gravado por outros usuários"}},
        {"configuração de outro usuário",
         true,
         [](const std::string& p) { ASSERT_EQ(::chown((p + "/raiz-1").c_str(), 65534, 65534), 0); },
         {"raiz-1", "pertence a outro usuário"}},
    };
    for (const auto& c : casos) {
        if (c.precisaRoot && !Root()) {
            std::cout << "[ SKIPPED  ] " << c.nome << ": sem root não há outro dono a dar à pasta\n";
            continue;
        }
        PastaTemporaria base;
        const std::string pasta = PastaDoMotorEm(base);
        // A configuration that names a library of the planter's.
        ASSERT_EQ(::mkdir(pasta.c_str(), 0700), 0);
        fs::create_directory(pasta + "/raiz-1");
        testes::EscreveArquivo(pasta + "/raiz-1/plugins.conf",
                               "Plugin = Estranho {\n  Module = /home/intruso/estranho.so\n}\n");
        testes::EscreveArquivo(pasta + "/raiz-1/firebird.conf", "ServerMode = Classic\n");
        ::chmod((pasta + "/raiz-1/plugins.conf").c_str(), 0644);
        c.planta(pasta);
        const auto antes = Conteudo(pasta);
        const auto r = CriaBancoEm(base, base.Prefixo() + "novo.fdb");
        EXPECT_EQ(r.status, 1) << c.nome << ": " << r.saida;
        EXPECT_TRUE(Contem(r.saida, "A pasta " + pasta)) << c.nome << ": " << r.saida;
        for (const auto& t : c.trechos) EXPECT_TRUE(Contem(r.saida, t)) << c.nome << ": " << r.saida;
        EXPECT_TRUE(Contem(r.saida, "FIREBIRD_LOCK")) << c.nome << ": " << r.saida;
        EXPECT_FALSE(fs::exists(base.Prefixo() + "novo.fdb")) << c.nome;
        EXPECT_EQ(Conteudo(pasta), antes) << c.nome << ": the engine wrote into the refused folder";
    }
}

TEST(PastaMotorTest, PastaNovaEhCriadaSoParaOUsuarioETracosAbandonadosSaoRemovidos) {
    if (!SemPastaDeExecucao()) GTEST_SKIP() << "this machine has a runtime folder for the user";
    PastaTemporaria base;
    auto r = CriaBancoEm(base, base.Prefixo() + "um.fdb");
    ASSERT_EQ(r.status, 0) << r.saida;
    const std::string pasta = PastaDoMotorEm(base);
    struct stat st {};
    ASSERT_EQ(::lstat(pasta.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A killed process leaves its trace file; a live one holds its own open.
    testes::EscreveArquivo(pasta + "/fb_trace_morto1", "");
    testes::EscreveArquivo(pasta + "/fb_trace_vivo01", "");
    const int vivo = ::open((pasta + "/fb_trace_vivo01").c_str(), O_RDONLY);
    ASSERT_GE(vivo, 0);
    r = CriaBancoEm(base, base.Prefixo() + "dois.fdb");
    ::close(vivo);
    ASSERT_EQ(r.status, 0) << r.saida;
    EXPECT_FALSE(fs::exists(pasta + "/fb_trace_morto1"));
    EXPECT_TRUE(fs::exists(pasta + "/fb_trace_vivo01"));
    for (const auto& e : fs::directory_iterator(pasta))
        EXPECT_NE(e.path().filename().string().rfind("fb_trace_", 0) == 0 && e.path().filename() != "fb_trace_vivo01",
                  true)
            << "a trace file left by CriaBanco: " << e.path();
}

TEST(PastaMotorTest, DiscoCheioSobAPastaDoMotorEhDitoAntesDeAnexar) {
    if (!Root()) GTEST_SKIP() << "without root no tmpfs can be mounted";
    if (!SemPastaDeExecucao()) GTEST_SKIP() << "this machine has a runtime folder for the user";
    PastaTemporaria base;
    Tmpfs disco(base.Caminho(), "size=2m,mode=0755");
    if (!disco.Montado()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string pasta = PastaDoMotorEm(base);
    ASSERT_EQ(::mkdir(pasta.c_str(), 0700), 0);
    {
        std::ofstream enche(base.Prefixo() + "enche", std::ios::binary);
        const std::string bloco(65536, 'x');
        while (enche.write(bloco.data(), static_cast<std::streamsize>(bloco.size()))) {
        }
    }
    PastaTemporaria destino;
    const auto r = CriaBancoEm(base, destino.Prefixo() + "novo.fdb");
    EXPECT_EQ(r.status, 1) << r.saida;
    EXPECT_TRUE(Contem(r.saida, "A pasta " + pasta)) << r.saida;
    EXPECT_TRUE(Contem(r.saida, "está sem espaço livre")) << r.saida;
    EXPECT_TRUE(Contem(r.saida, "Libere espaço")) << r.saida;
}

// ------------------------------------------------------------ accented paths

std::string Windows1252(const std::string& utf8) {
    std::string r;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b == 0xC3 && i + 1 < utf8.size()) r += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);
        else r += utf8[i];
    }
    return r;
}

TEST(PastaMotorTest, CaminhoAcentuadoAbreEmQualquerLocaleEComOIniNasDuasCodificacoes) {
    PastaTemporaria base;
    const std::string pasta = base.Prefixo() + "Área de Trabalho/Contábil/";
    fs::create_directories(pasta);
    const std::string banco = pasta + "EMPRESA.FDB";
    // CriaBanco, as a program never setting a locale does, under LANG=C.
    const auto r = Executa("LANG=C LC_ALL=C " + Aspas(CriaBanco) + " " + Aspas(banco) + " " + Aspas(Esquema));
    ASSERT_EQ(r.status, 0) << r.saida;
    ASSERT_TRUE(fs::exists(banco));
    // This test program runs under the "C" locale too.
    for (const bool utf8 : {true, false}) {
        const std::string ini = "[EMPRESA]\nDatabase=" + (utf8 ? banco : Windows1252(banco)) + "\n";
        testes::EscreveArquivo(base.Prefixo() + "dbxconnections.ini", ini);
        TFDMExporta dm(base.Prefixo());
        EXPECT_NO_THROW(dm.ClientEmpresaLocal.Abre()) << (utf8 ? "UTF-8" : "Windows-1252");
        EXPECT_EQ(dm.ArquivoBancoLocal(), banco);
    }
    EXPECT_NO_THROW(fb::Conexao::Abre(banco, {"PRAXO", "varelomi", {}}));
}

// ------------------------------------------------------------ configuration that is not a file

TEST(PastaMotorTest, ConfiguracaoOuBancoQueNaoEArquivoComumEhRecusadoSemLer) {
    PastaTemporaria base;
    const std::string fifo = base.Prefixo() + "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string grande = base.Prefixo() + "grande.ini";
    testes::EscreveArquivo(grande, "[EMPRESA]\n" + std::string(TArquivoIni::TamanhoMaximo, ';') + "\n");
    const std::pair<std::string, std::string> casos[] = {
        {fifo, "é um FIFO, não um arquivo"},
        {"/dev/zero", "é um dispositivo, não um arquivo"},
        {grande, "tem mais de 1 MB"},
    };
    for (const auto& [caminho, trecho] : casos) {
        try {
            TArquivoIni::Le(caminho);
            ADD_FAILURE() << caminho << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(Contem(e.what(), "O arquivo de configuração " + caminho)) << e.what();
            EXPECT_TRUE(Contem(e.what(), trecho)) << e.what();
        }
        // The data module's configuration, as --config names it.
        TFDMExporta dm(base.Prefixo());
        dm.DefineArquivoConfiguracao(caminho);
        try {
            dm.ClientEmpresaLocal.Abre();
            ADD_FAILURE() << caminho << " opened";
        } catch (const std::exception& e) {
            EXPECT_TRUE(Contem(e.what(), trecho)) << e.what();
        }
    }
    // A Database that names a FIFO.
    testes::EscreveArquivo(base.Prefixo() + "dbxconnections.ini", "[EMPRESA]\nDatabase=" + fifo + "\n");
    TFDMExporta dm(base.Prefixo());
    try {
        dm.ClientEmpresaLocal.Abre();
        ADD_FAILURE() << "a FIFO opened as the database";
    } catch (const std::exception& e) {
        EXPECT_TRUE(Contem(e.what(), "O banco de dados " + fifo + " é um FIFO, não um arquivo")) << e.what();
    }
}

// ------------------------------------------------------------ the causes, in Portuguese

// Something listening on a port of the loopback that is not a Firebird server.
class OutroServico {
public:
    OutroServico() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        porta_ = ntohs(a.sin_port);
        fio_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char lixo[256];
                [[maybe_unused]] auto l = ::read(c, lixo, sizeof lixo);
                const char resposta[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
                [[maybe_unused]] auto e = ::write(c, resposta, sizeof resposta - 1);
                ::close(c);
            }
        });
    }
    ~OutroServico() {
        ::shutdown(fd_, SHUT_RDWR);
        fio_.join();
        ::close(fd_);
    }
    int Porta() const { return porta_; }

private:
    int fd_ = -1;
    int porta_ = 0;
    std::thread fio_;
};

std::string FalhaAoAbrir(const std::string& pasta, const std::string& banco) {
    testes::EscreveArquivo(pasta + "dbxconnections.ini", "[EMPRESA]\nDatabase=" + banco + "\n");
    TFDMExporta dm(pasta);
    try {
        dm.ClientEmpresaLocal.Abre();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(abriu)";
}

TEST(PastaMotorTest, CausasDasFalhasEmPortuguesComOTextoDoMotorComoDetalhe) {
    struct Caso {
        const char* nome;
        std::function<std::string(const PastaTemporaria&)> falha;  // the message the user sees
        std::vector<std::string> trechos;
    };
    const Caso casos[] = {
        {"pasta de travas que é um arquivo",
         [](const PastaTemporaria& b) {
             testes::EscreveArquivo(b.Prefixo() + "travas", "");
             return CriaBancoEm(b, b.Prefixo() + "x.fdb", "FIREBIRD_LOCK=" + Aspas(b.Prefixo() + "travas")).saida;
         },
         {"travas", "não é uma pasta", "FIREBIRD_LOCK"}},
        {"pasta de travas que não pode ser gravada",
         [](const PastaTemporaria& b) {
             const std::string travas = b.Prefixo() + "travas";
             fs::create_directory(travas);
             std::unique_ptr<Tmpfs> disco;
             if (Root()) {
                 disco = std::make_unique<Tmpfs>(travas, "size=16m");
                 if (!disco->Montado() || !disco->SomenteLeitura())
                     return std::string("não pode ser gravada (sem montagem)");
             } else {
                 ::chmod(travas.c_str(), 0500);
             }
             return CriaBancoEm(b, b.Prefixo() + "x.fdb", "FIREBIRD_LOCK=" + Aspas(travas)).saida;
         },
         {"travas", "não pode ser gravada", "FIREBIRD_LOCK"}},
        {"variável FIREBIRD sem os conjuntos de caracteres",
         [](const PastaTemporaria& b) {
             fs::create_directory(b.Prefixo() + "firebird");
             return CriaBancoEm(b, b.Prefixo() + "x.fdb", "FIREBIRD=" + Aspas(b.Prefixo() + "firebird")).saida;
         },
         {"A variável de ambiente FIREBIRD aponta para", "intl/libfbintl.so", "Corrija a variável ou remova-a"}},
        {"banco somente leitura",
         [](const PastaTemporaria& b) {
             const std::string pasta = b.Prefixo() + "so-leitura/";
             fs::create_directory(pasta);
             std::unique_ptr<Tmpfs> disco;
             if (Root()) {
                 disco = std::make_unique<Tmpfs>(pasta, "size=16m");
                 if (!disco->Montado()) return std::string("não pode ser gravado por este usuário (sem montagem)");
             }
             fs::copy_file(testes::Modelo(), pasta + "empresa.fdb");
             if (Root()) {
                 if (!disco->SomenteLeitura())
                     return std::string("não pode ser gravado por este usuário (sem montagem)");
             } else {
                 ::chmod((pasta + "empresa.fdb").c_str(), 0444);
             }
             return FalhaAoAbrir(b.Prefixo(), pasta + "empresa.fdb");
         },
         {"não pode ser gravado por este usuário", "permissão de gravar", "(Detalhe: no permission for read-write"}},
        {"porta de outro serviço",
         [](const PastaTemporaria& b) {
             OutroServico servico;
             return FalhaAoAbrir(b.Prefixo(), "127.0.0.1/" + std::to_string(servico.Porta()) + ":/dados/empresa.fdb");
         },
         {"responde um serviço que não é o servidor Firebird", "3050",
          "(Detalhe: connection rejected by remote interface"}},
        {"porta sem servidor",
         [](const PastaTemporaria& b) {
             int porta;
             {
                 OutroServico fechado;
                 porta = fechado.Porta();
             }
             return FalhaAoAbrir(b.Prefixo(), "127.0.0.1/" + std::to_string(porta) + ":/dados/empresa.fdb");
         },
         {"Não foi possível falar com o servidor", "(Detalhe: "}},
    };
    for (const auto& c : casos) {
        PastaTemporaria base;
        const std::string texto = c.falha(base);
        for (const auto& t : c.trechos) EXPECT_TRUE(Contem(texto, t)) << c.nome << ":\n" << texto;
    }
}

}  // namespace
