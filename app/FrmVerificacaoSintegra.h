// The window that shows the check of a Sintegra file: the findings in a
// sortable table, the summary for the accountant beside it, and a button that
// saves the report as CSV (the file chosen, and what is told, through the
// windows' dialogs). The file is read on a thread of the check's own,
// never on the window's: a slow disk or a large file leaves the window alive.
#pragma once

#include "Verificacao.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QThread;

// The findings of one check, as rows of a table.
class TModeloAchados : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { ColNivel, ColLinha, ColRegistro, ColCampo, ColPosicoes, ColMensagem, QtdColunas };
    // The role by which the columns sort: numbers for the line and positions.
    static constexpr int PapelOrdem = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;
    void Define(std::vector<verificacao::Achado> achados);
    const verificacao::Achado& Achado(int linha) const { return achados_.at(static_cast<std::size_t>(linha)); }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

private:
    std::vector<verificacao::Achado> achados_;
};

class TFrmVerificacaoSintegra : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVerificacaoSintegra(QWidget* pai = nullptr);
    ~TFrmVerificacaoSintegra() override;

    // Starts the check of the file on the reading thread and returns at once;
    // what it finds is shown when the reading ends (VerificacaoConcluida). A
    // check still running is stopped first.
    void Verifica(const QString& caminho);
    bool Verificando() const { return leitura_ != nullptr; }
    // The file being checked or last checked.
    const QString& Arquivo() const { return caminho_; }
    // Waits for the reading to end and shows its result (for the tests and
    // the benchmark); false when the file could not be read.
    bool AguardaVerificacao();

    // Runs on the reading thread before the file is opened: a seam for the
    // tests, which hold the reading there.
    static std::function<void()>& AntesDaLeitura();

    // At most this many findings are kept for the table; the counts stay whole.
    static constexpr std::size_t LimiteAchados = 100000;

    QTableView* GrdAchados = nullptr;
    QPlainTextEdit* MemResumo = nullptr;
    QLabel* LblArquivo = nullptr;
    QLabel* LblDetalhe = nullptr;  // the chosen finding's whole message
    QPushButton* BtnSalvarCSV = nullptr;
    QPushButton* BtnFechar = nullptr;

    TModeloAchados* ModeloAchados() const { return modelo_; }
    QSortFilterProxyModel* Ordenacao() const { return ordenacao_; }
    const verificacao::Relatorio& RelatorioAtual() const { return relatorio_; }

signals:
    void VerificacaoConcluida(bool lido);

public slots:
    void BtnSalvarCSVClick();

private:
    void Conclui();
    void Interrompe();
    void Mostra();
    void Informa(const QString& texto);

    QThread* leitura_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancela_;
    std::shared_ptr<verificacao::Relatorio> lido_;
    TModeloAchados* modelo_ = nullptr;
    QSortFilterProxyModel* ordenacao_ = nullptr;
    verificacao::Relatorio relatorio_;
    QString caminho_;
};

// The check of `arquivo` in its window, shown modally: the menu entry that
// checks any file, the check after an export and the batch's double click.
void MostraVerificacao(QWidget* pai, const std::string& arquivo);
