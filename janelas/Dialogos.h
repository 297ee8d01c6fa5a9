// The one way the window programs ask the person something: message boxes,
// questions, file and folder choices and the modal windows they open. The
// program shows Qt's dialogs; a test puts a TDialogosGravados in their place,
// which keeps what was asked and gives the answers the test wrote down.
// Texts are UTF-8 and break their lines with "\r", as the messages are
// written; the box shows them as line breaks.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

enum class IconeMensagem { Informacao, Aviso, Erro, Pergunta };
enum class BotoesMensagem { Ok, SimNao };
enum class RespostaMensagem { Ok, Sim, Nao };

struct PedidoMensagem {
    std::string titulo;
    std::string texto;
    IconeMensagem icone = IconeMensagem::Informacao;
    BotoesMensagem botoes = BotoesMensagem::Ok;
    // The button that Enter presses; none chosen leaves it to Qt (Sim).
    std::optional<RespostaMensagem> padrao;
};

enum class TipoEscolha { Abrir, Salvar, Pasta };

struct PedidoArquivo {
    TipoEscolha tipo = TipoEscolha::Abrir;
    std::string titulo;
    // The folder shown first; for Salvar, the suggested file.
    std::string inicio;
    // Qt's filter text ("Planilha CSV (*.csv)"); none for a folder.
    std::string filtro;
};

class TDialogos {
public:
    virtual ~TDialogos() = default;
    // A modal message box; the button pressed (Ok for a box with OK alone).
    virtual RespostaMensagem Mensagem(QWidget* pai, const PedidoMensagem& pedido) = 0;
    // The path chosen; empty when the person gives up.
    virtual std::string Arquivo(QWidget* pai, const PedidoArquivo& pedido) = 0;
    // A window shown modally (QDialog::exec); its result code.
    virtual int Executa(QDialog& janela) = 0;
};

// Who answers from now on: the dialogs on the screen unless a test put its
// own in.
TDialogos& Dialogos();
// Puts `dialogos` in place, null for the screen's; returns the one it replaces.
TDialogos* DefineDialogos(TDialogos* dialogos);

// What the windows call.
RespostaMensagem MostraMensagem(QWidget* pai, const std::string& titulo, const std::string& texto, IconeMensagem icone,
                                BotoesMensagem botoes = BotoesMensagem::Ok,
                                std::optional<RespostaMensagem> padrao = std::nullopt);
std::string EscolheArquivoParaAbrir(QWidget* pai, const std::string& titulo, const std::string& pasta,
                                    const std::string& filtro);
std::string EscolheArquivoParaSalvar(QWidget* pai, const std::string& titulo, const std::string& sugestao,
                                     const std::string& filtro);
std::string EscolhePasta(QWidget* pai, const std::string& titulo, const std::string& pasta);
int ExecutaJanela(QDialog& janela);

// The program's general error handler: an error no handler caught, shown in a
// box with its text, titled with the application's name. The program goes on.
void MostraErroGeral(QWidget* pai, const std::string& texto);

// For the tests: put in place while it lives (the dialogs it replaced come
// back when it goes), it keeps every request in order and answers from the
// lists the test fills, nothing being shown. A box with OK alone is answered
// Ok; a question takes the next of `respostas`, then `respostaSemRoteiro`; a
// file or folder choice the next of `escolhas`, then `escolhaSemRoteiro`. A
// modal window goes to `executa`, or is closed at once unseen (Rejected).
class TDialogosGravados : public TDialogos {
public:
    TDialogosGravados();
    ~TDialogosGravados() override;
    TDialogosGravados(const TDialogosGravados&) = delete;
    TDialogosGravados& operator=(const TDialogosGravados&) = delete;

    RespostaMensagem Mensagem(QWidget* pai, const PedidoMensagem& pedido) override;
    std::string Arquivo(QWidget* pai, const PedidoArquivo& pedido) override;
    int Executa(QDialog& janela) override;

    // The texts of the boxes shown, in order.
    std::vector<std::string> Textos() const;

    std::vector<PedidoMensagem> mensagens;
    std::vector<PedidoArquivo> arquivos;
    std::vector<std::string> janelas;  // the titles of the modal windows

    std::deque<RespostaMensagem> respostas;
    RespostaMensagem respostaSemRoteiro = RespostaMensagem::Nao;
    std::deque<std::string> escolhas;
    std::string escolhaSemRoteiro;
    std::function<int(QDialog& janela)> executa;

private:
    TDialogos* anterior_;
};
