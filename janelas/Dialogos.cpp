#include "Dialogos.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }

QMessageBox::Icon IconeQt(IconeMensagem icone) {
    switch (icone) {
        case IconeMensagem::Informacao: return QMessageBox::Information;
        case IconeMensagem::Aviso: return QMessageBox::Warning;
        case IconeMensagem::Erro: return QMessageBox::Critical;
        case IconeMensagem::Pergunta: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

class TDialogosNaTela : public TDialogos {
public:
    RespostaMensagem Mensagem(QWidget* pai, const PedidoMensagem& pedido) override {
        const bool pergunta = pedido.botoes == BotoesMensagem::SimNao;
        QMessageBox caixa(IconeQt(pedido.icone), Q(pedido.titulo), Q(pedido.texto).replace('\r', '\n'),
                          pergunta ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, pai);
        // The buttons' words are the program's, not the machine's language.
        if (pergunta) {
            caixa.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
            caixa.button(QMessageBox::No)->setText(QString::fromUtf8("&Não"));
            if (pedido.padrao)
                caixa.setDefaultButton(*pedido.padrao == RespostaMensagem::Nao ? QMessageBox::No : QMessageBox::Yes);
        } else {
            caixa.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        }
        const int botao = caixa.exec();
        if (!pergunta) return RespostaMensagem::Ok;
        return botao == QMessageBox::Yes ? RespostaMensagem::Sim : RespostaMensagem::Nao;
    }

    std::string Arquivo(QWidget* pai, const PedidoArquivo& pedido) override {
        switch (pedido.tipo) {
            case TipoEscolha::Abrir:
                return QFileDialog::getOpenFileName(pai, Q(pedido.titulo), Q(pedido.inicio), Q(pedido.filtro))
                    .toStdString();
            case TipoEscolha::Salvar:
                return QFileDialog::getSaveFileName(pai, Q(pedido.titulo), Q(pedido.inicio), Q(pedido.filtro))
                    .toStdString();
            case TipoEscolha::Pasta:
                return QFileDialog::getExistingDirectory(pai, Q(pedido.titulo), Q(pedido.inicio),
                                                         QFileDialog::ShowDirsOnly)
                    .toStdString();
        }
        return {};
    }

    int Executa(QDialog& janela) override { return janela.exec(); }
};

TDialogosNaTela& NaTela() {
    static TDialogosNaTela dialogos;
    return dialogos;
}

// Only the window thread asks the person anything.
TDialogos* atual = nullptr;

}  // namespace

TDialogos& Dialogos() { return atual ? *atual : NaTela(); }

TDialogos* DefineDialogos(TDialogos* dialogos) {
    TDialogos* anterior = atual;
    atual = dialogos;
    return anterior;
}

RespostaMensagem MostraMensagem(QWidget* pai, const std::string& titulo, const std::string& texto, IconeMensagem icone,
                                BotoesMensagem botoes, std::optional<RespostaMensagem> padrao) {
    return Dialogos().Mensagem(pai, PedidoMensagem{titulo, texto, icone, botoes, padrao});
}

std::string EscolheArquivoParaAbrir(QWidget* pai, const std::string& titulo, const std::string& pasta,
                                    const std::string& filtro) {
    return Dialogos().Arquivo(pai, PedidoArquivo{TipoEscolha::Abrir, titulo, pasta, filtro});
}

std::string EscolheArquivoParaSalvar(QWidget* pai, const std::string& titulo, const std::string& sugestao,
                                     const std::string& filtro) {
    return Dialogos().Arquivo(pai, PedidoArquivo{TipoEscolha::Salvar, titulo, sugestao, filtro});
}

std::string EscolhePasta(QWidget* pai, const std::string& titulo, const std::string& pasta) {
    return Dialogos().Arquivo(pai, PedidoArquivo{TipoEscolha::Pasta, titulo, pasta, {}});
}

int ExecutaJanela(QDialog& janela) { return Dialogos().Executa(janela); }

void MostraErroGeral(QWidget* pai, const std::string& texto) {
    MostraMensagem(pai, QCoreApplication::applicationName().toStdString(), texto, IconeMensagem::Erro);
}

// ---------------------------------------------------------------- for the tests

TDialogosGravados::TDialogosGravados() : anterior_(DefineDialogos(this)) {}

TDialogosGravados::~TDialogosGravados() {
    if (atual == this) atual = anterior_;
}

RespostaMensagem TDialogosGravados::Mensagem(QWidget*, const PedidoMensagem& pedido) {
    mensagens.push_back(pedido);
    if (pedido.botoes == BotoesMensagem::Ok) return RespostaMensagem::Ok;
    if (respostas.empty()) return respostaSemRoteiro;
    const RespostaMensagem resposta = respostas.front();
    respostas.pop_front();
    return resposta;
}

std::string TDialogosGravados::Arquivo(QWidget*, const PedidoArquivo& pedido) {
    arquivos.push_back(pedido);
    if (escolhas.empty()) return escolhaSemRoteiro;
    std::string escolha = std::move(escolhas.front());
    escolhas.pop_front();
    return escolha;
}

int TDialogosGravados::Executa(QDialog& janela) {
    janelas.push_back(janela.windowTitle().toStdString());
    return executa ? executa(janela) : QDialog::Rejected;
}

std::vector<std::string> TDialogosGravados::Textos() const {
    std::vector<std::string> textos;
    for (const auto& m : mensagens) textos.push_back(m.texto);
    return textos;
}
