// The dialogs as the person sees them (Qt's boxes and file dialogs, answered
// here by pressing their buttons) and the recorder that the window tests put
// in their place.
#include "TestesNaTela.h"
#include "Dialogos.h"
#include "TraducaoQt.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs `responde` on the modal window once it is up, from inside its own event loop.
template <typename Janela, typename Funcao>
void QuandoAbrir(Funcao responde) {
    QTimer::singleShot(0, [responde] {
        auto* janela = qobject_cast<Janela*>(QApplication::activeModalWidget());
        ASSERT_NE(janela, nullptr);
        responde(*janela);
    });
}

// What a box showed.
struct Caixa {
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    std::string titulo;
    std::string texto;
    std::string botoes;  // their texts in order, separated by "|"
    std::string padrao;
};

Caixa Le(QMessageBox& caixa) {
    QStringList botoes;
    for (auto* b : caixa.buttons()) botoes << b->text();
    botoes.sort();
    return {caixa.icon(), caixa.windowTitle().toStdString(), caixa.text().toStdString(), botoes.join("|").toStdString(),
            caixa.defaultButton() ? caixa.defaultButton()->text().toStdString() : ""};
}

TEST(DialogosNaTelaTest, CaixasComOsBotoesEOPadraoDoPrograma) {
    const struct {
        const char* nome;
        IconeMensagem icone;
        BotoesMensagem botoes;
        std::optional<RespostaMensagem> padrao;
        bool enter;         // Enter, or a click on the button below
        const char* botao;  // the button clicked
        QMessageBox::Icon iconeQt;
        const char* botoesVistos;
        const char* padraoVisto;  // the default button's text, when the program chose it
        RespostaMensagem resposta;
    } casos[] = {
        {"informação",
         IconeMensagem::Informacao,
         BotoesMensagem::Ok,
         {},
         true,
         "",
         QMessageBox::Information,
         "OK",
         nullptr,
         RespostaMensagem::Ok},
        {"aviso",
         IconeMensagem::Aviso,
         BotoesMensagem::Ok,
         {},
         false,
         "OK",
         QMessageBox::Warning,
         "OK",
         nullptr,
         RespostaMensagem::Ok},
        {"erro",
         IconeMensagem::Erro,
         BotoesMensagem::Ok,
         {},
         true,
         "",
         QMessageBox::Critical,
         "OK",
         nullptr,
         RespostaMensagem::Ok},
        {"Enter numa pergunta que prefere Não", IconeMensagem::Pergunta, BotoesMensagem::SimNao, RespostaMensagem::Nao,
         true, "", QMessageBox::Question, "&Não|&Sim", "&Não", RespostaMensagem::Nao},
        {"Enter numa pergunta que prefere Sim", IconeMensagem::Pergunta, BotoesMensagem::SimNao, RespostaMensagem::Sim,
         true, "", QMessageBox::Question, "&Não|&Sim", "&Sim", RespostaMensagem::Sim},
        {"Sim clicado", IconeMensagem::Pergunta, BotoesMensagem::SimNao, RespostaMensagem::Nao, false, "&Sim",
         QMessageBox::Question, "&Não|&Sim", "&Não", RespostaMensagem::Sim},
        {"Não clicado",
         IconeMensagem::Pergunta,
         BotoesMensagem::SimNao,
         {},
         false,
         "&Não",
         QMessageBox::Question,
         "&Não|&Sim",
         nullptr,
         RespostaMensagem::Nao},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Caixa vista;
        QuandoAbrir<QMessageBox>([&](QMessageBox& caixa) {
            vista = Le(caixa);
            if (c.enter) {
                QTest::keyClick(&caixa, Qt::Key_Return);
                return;
            }
            for (auto* b : caixa.buttons())
                if (b->text() == QString::fromUtf8(c.botao)) b->click();
        });
        const auto resposta = MostraMensagem(nullptr, "PRAXO - Sintegra", "Primeira linha.\r\rTerceira linha?", c.icone,
                                             c.botoes, c.padrao);
        EXPECT_EQ(resposta, c.resposta);
        EXPECT_EQ(vista.icone, c.iconeQt);
        EXPECT_EQ(vista.titulo, "PRAXO - Sintegra");
        EXPECT_EQ(vista.texto, "Primeira linha.\n\nTerceira linha?");
        EXPECT_EQ(vista.botoes, c.botoesVistos);
        if (c.padraoVisto) {
            EXPECT_EQ(vista.padrao, c.padraoVisto);
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The general error handler titles its box with the application's name.
TEST(DialogosNaTelaTest, ErroGeralComONomeDoPrograma) {
    Caixa vista;
    QuandoAbrir<QMessageBox>([&](QMessageBox& caixa) {
        vista = Le(caixa);
        caixa.accept();
    });
    MostraErroGeral(nullptr, "'' não é um número inteiro válido.");
    EXPECT_EQ(vista.titulo, QApplication::applicationName().toStdString());
    EXPECT_EQ(vista.texto, "'' não é um número inteiro válido.");
    EXPECT_EQ(vista.icone, QMessageBox::Critical);
}

// Qt's own file dialog (the machine's language does not matter), opened on
// the folder or the suggestion asked for, with its filter; what the person
// picks comes back, and nothing when they give up.
TEST(DialogosNaTelaTest, EscolhasDeArquivoEDePasta) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const std::string raiz = QDir(pasta.path()).canonicalPath().toStdString();
    {
        QFile existente(QString::fromStdString(raiz + "/SINTEGRA.TXT"));
        ASSERT_TRUE(existente.open(QIODevice::WriteOnly));
    }
    QDir(QString::fromStdString(raiz)).mkdir("todas");
    const struct {
        const char* nome;
        TipoEscolha tipo;
        std::string inicio;
        const char* filtro;
        std::string escolha;  // empty: Cancelar
        QFileDialog::AcceptMode modo;
        QFileDialog::FileMode arquivos;
        std::string selecionado;  // what the dialog offers before the person types
    } casos[] = {
        {"abrir",
         TipoEscolha::Abrir,
         raiz,
         "Arquivos do Sintegra (*.TXT *.txt);;Todos (*)",
         raiz + "/SINTEGRA.TXT",
         QFileDialog::AcceptOpen,
         QFileDialog::ExistingFile,
         {}},
        {"desistir de abrir",
         TipoEscolha::Abrir,
         raiz,
         "Todos (*)",
         "",
         QFileDialog::AcceptOpen,
         QFileDialog::ExistingFile,
         {}},
        {"salvar com sugestão", TipoEscolha::Salvar, raiz + "/SINTEGRA_verificacao.csv", "Planilha CSV (*.csv)",
         raiz + "/SINTEGRA_verificacao.csv", QFileDialog::AcceptSave, QFileDialog::AnyFile,
         raiz + "/SINTEGRA_verificacao.csv"},
        {"pasta", TipoEscolha::Pasta, raiz, "", raiz + "/todas", QFileDialog::AcceptOpen, QFileDialog::Directory, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string titulo, filtros, pastaVista, selecionado;
        QFileDialog::AcceptMode modo{};
        QFileDialog::FileMode tipo{};
        QStringList rotulos;
        QuandoAbrir<QFileDialog>([&](QFileDialog& dialogo) {
            titulo = dialogo.windowTitle().toStdString();
            filtros = dialogo.nameFilters().join(";;").toStdString();
            pastaVista = QDir(dialogo.directory().path()).canonicalPath().toStdString();
            modo = dialogo.acceptMode();
            tipo = dialogo.fileMode();
            if (!dialogo.selectedFiles().isEmpty()) selecionado = dialogo.selectedFiles().first().toStdString();
            for (auto* b : dialogo.findChildren<QPushButton*>())
                if (b->isVisible()) rotulos << b->text().remove('&');
            if (c.escolha.empty()) {
                dialogo.reject();
                return;
            }
            dialogo.selectFile(QString::fromStdString(c.escolha));
            static_cast<QDialog&>(dialogo).accept();  // as "Abrir" or "Salvar" would
        });
        const std::string tituloPedido = std::string("Escolha: ") + c.nome;
        const std::string escolhido =
            Dialogos().Arquivo(nullptr, PedidoArquivo{c.tipo, tituloPedido, c.inicio, c.filtro});
        EXPECT_EQ(escolhido, c.escolha);
        EXPECT_EQ(titulo, tituloPedido);
        EXPECT_EQ(pastaVista, raiz);
        EXPECT_EQ(modo, c.modo);
        EXPECT_EQ(tipo, c.arquivos);
        if (c.tipo != TipoEscolha::Pasta) {
            EXPECT_EQ(filtros, c.filtro);
        }
        if (!c.selecionado.empty()) {
            EXPECT_EQ(selecionado, c.selecionado);
        }
        EXPECT_TRUE(rotulos.contains("Cancelar")) << rotulos.join("|").toStdString();
        EXPECT_FALSE(rotulos.contains("Cancel")) << rotulos.join("|").toStdString();
    }
}

// The recorder keeps every request in order, answers from the test's lists
// and shows nothing; the screen's dialogs come back when it goes.
TEST(DialogosGravadosTest, GuardaOPedidoERespondeOQueOTesteEscreveu) {
    TDialogos* tela = &Dialogos();
    {
        TDialogosGravados gravados;
        EXPECT_EQ(&Dialogos(), &gravados);
        gravados.respostas = {RespostaMensagem::Sim, RespostaMensagem::Nao};
        gravados.respostaSemRoteiro = RespostaMensagem::Sim;
        gravados.escolhas = {"/um/A.TXT"};
        gravados.escolhaSemRoteiro = "/sem/roteiro";

        // A box with OK alone does not take a question's answer.
        EXPECT_EQ(MostraMensagem(nullptr, "PRAXO", "Aviso.", IconeMensagem::Aviso), RespostaMensagem::Ok);
        EXPECT_EQ(MostraMensagem(nullptr, "PRAXO", "1?", IconeMensagem::Pergunta, BotoesMensagem::SimNao),
                  RespostaMensagem::Sim);
        EXPECT_EQ(MostraMensagem(nullptr, "PRAXO", "2?", IconeMensagem::Pergunta, BotoesMensagem::SimNao,
                                 RespostaMensagem::Nao),
                  RespostaMensagem::Nao);
        EXPECT_EQ(MostraMensagem(nullptr, "PRAXO", "3?", IconeMensagem::Pergunta, BotoesMensagem::SimNao),
                  RespostaMensagem::Sim);
        gravados.respostaSemRoteiro = RespostaMensagem::Nao;
        EXPECT_EQ(MostraMensagem(nullptr, "PRAXO", "4?", IconeMensagem::Pergunta, BotoesMensagem::SimNao),
                  RespostaMensagem::Nao);
        MostraErroGeral(nullptr, "Falhou.");
        EXPECT_EQ(gravados.Textos(), (std::vector<std::string>{"Aviso.", "1?", "2?", "3?", "4?", "Falhou."}));
        ASSERT_EQ(gravados.mensagens.size(), 6u);
        EXPECT_EQ(gravados.mensagens[0].icone, IconeMensagem::Aviso);
        EXPECT_EQ(gravados.mensagens[0].botoes, BotoesMensagem::Ok);
        EXPECT_EQ(gravados.mensagens[1].padrao, std::nullopt);
        EXPECT_EQ(gravados.mensagens[2].padrao, RespostaMensagem::Nao);
        EXPECT_EQ(gravados.mensagens[5].titulo, QApplication::applicationName().toStdString());
        EXPECT_EQ(gravados.mensagens[5].icone, IconeMensagem::Erro);

        EXPECT_EQ(EscolheArquivoParaAbrir(nullptr, "Abrir", "/um", "Todos (*)"), "/um/A.TXT");
        EXPECT_EQ(EscolheArquivoParaSalvar(nullptr, "Salvar", "/dois/B.csv", "Planilha CSV (*.csv)"), "/sem/roteiro");
        gravados.escolhaSemRoteiro.clear();
        EXPECT_EQ(EscolhePasta(nullptr, "Pasta", "/tres"), "");
        ASSERT_EQ(gravados.arquivos.size(), 3u);
        const struct {
            TipoEscolha tipo;
            const char* titulo;
            const char* inicio;
            const char* filtro;
        } pedidos[] = {{TipoEscolha::Abrir, "Abrir", "/um", "Todos (*)"},
                       {TipoEscolha::Salvar, "Salvar", "/dois/B.csv", "Planilha CSV (*.csv)"},
                       {TipoEscolha::Pasta, "Pasta", "/tres", ""}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(gravados.arquivos[i].tipo, pedidos[i].tipo) << i;
            EXPECT_EQ(gravados.arquivos[i].titulo, pedidos[i].titulo) << i;
            EXPECT_EQ(gravados.arquivos[i].inicio, pedidos[i].inicio) << i;
            EXPECT_EQ(gravados.arquivos[i].filtro, pedidos[i].filtro) << i;
        }

        // A modal window is closed unseen, or given to the test.
        QDialog janela;
        janela.setWindowTitle("Janela");
        EXPECT_EQ(ExecutaJanela(janela), QDialog::Rejected);
        EXPECT_FALSE(janela.isVisible());
        gravados.executa = [](QDialog& d) { return d.windowTitle() == "Janela" ? QDialog::Accepted : -1; };
        EXPECT_EQ(ExecutaJanela(janela), QDialog::Accepted);
        EXPECT_EQ(gravados.janelas, (std::vector<std::string>{"Janela", "Janela"}));

        // One recorder inside another: the outer one answers again afterwards.
        {
            TDialogosGravados dentro;
            MostraMensagem(nullptr, "PRAXO", "dentro", IconeMensagem::Informacao);
            EXPECT_EQ(dentro.Textos(), std::vector<std::string>{"dentro"});
        }
        EXPECT_EQ(&Dialogos(), &gravados);
        EXPECT_EQ(gravados.mensagens.size(), 6u);
    }
    EXPECT_EQ(&Dialogos(), tela);
}

}  // namespace

int main(int argc, char** argv) { return RodaTestesNaTela(argc, argv); }
