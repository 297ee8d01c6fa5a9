#include "Mensagens.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTranslator>

namespace {

RespondeMensagem& Resposta() {
    static RespondeMensagem resposta;
    return resposta;
}

QMessageBox::Icon IconeQt(IconeMensagem icone) {
    switch (icone) {
        case IconeMensagem::Informacao: return QMessageBox::Information;
        case IconeMensagem::Aviso: return QMessageBox::Warning;
        case IconeMensagem::Erro: return QMessageBox::Critical;
        case IconeMensagem::Pergunta: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void DefineRespostaMensagens(RespondeMensagem resposta) { Resposta() = std::move(resposta); }

RespostaMensagem MostraMensagem(QWidget* pai, const std::string& titulo, const std::string& texto,
                                IconeMensagem icone, BotoesMensagem botoes) {
    if (Resposta()) return Resposta()(PedidoMensagem{titulo, texto, icone, botoes});
    QMessageBox caixa(IconeQt(icone), QString::fromStdString(titulo),
                      QString::fromStdString(texto).replace('\r', '\n'),
                      botoes == BotoesMensagem::SimNao ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                      pai);
    // The buttons' words are the program's, not the machine's language.
    if (botoes == BotoesMensagem::SimNao) {
        caixa.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
        caixa.button(QMessageBox::No)->setText(QString::fromUtf8("&Não"));
    } else {
        caixa.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    }
    const int botao = caixa.exec();
    if (botoes == BotoesMensagem::Ok) return RespostaMensagem::Ok;
    return botao == QMessageBox::Yes ? RespostaMensagem::Sim : RespostaMensagem::Nao;
}

bool InstalaTraducaoQt() {
    static QTranslator traducao;
    static const bool carregada = [] {
        const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        for (const char* nome : {"qtbase_pt_BR", "qt_pt_BR"})
            if (traducao.load(QString::fromLatin1(nome), pasta)) return true;
        return false;
    }();
    static const bool instalada = carregada && QCoreApplication::installTranslator(&traducao);
    // A desktop's own file dialogs would speak the desktop's language: Qt's
    // dialogs, translated above, are used instead.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    return instalada;
}

void MostraErroGeral(QWidget* pai, const std::string& texto) {
    MostraMensagem(pai, QCoreApplication::applicationName().toStdString(), texto, IconeMensagem::Erro);
}
