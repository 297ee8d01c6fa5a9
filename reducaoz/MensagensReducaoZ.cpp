#include "MensagensReducaoZ.h"

#include <QPushButton>

namespace {

class TMensagensNaTela : public TMensagens {
public:
    QMessageBox::StandardButton Mostra(QWidget* pai, QMessageBox::Icon icone, const QString& titulo,
                                       const QString& texto, QMessageBox::StandardButtons botoes,
                                       QMessageBox::StandardButton padrao) override {
        QString linhas = texto;
        linhas.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QMessageBox caixa(icone, titulo, linhas, botoes, pai);
        if (padrao != QMessageBox::NoButton) caixa.setDefaultButton(padrao);
        // The questions are answered in Portuguese, as in the main window.
        if (auto* sim = caixa.button(QMessageBox::Yes)) sim->setText(QStringLiteral("&Sim"));
        if (auto* nao = caixa.button(QMessageBox::No)) nao->setText(QString::fromUtf8("&Não"));
        return static_cast<QMessageBox::StandardButton>(caixa.exec());
    }
};

}  // namespace

TMensagens& MensagensNaTela() {
    static TMensagensNaTela mensagens;
    return mensagens;
}
