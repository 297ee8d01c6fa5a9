// The window of the export of every company: one row per company (company,
// file, state with the running stage, lines written, ERRO and AVISO of the
// file's check), one Cancelar for the whole batch, and how many companies go
// at once. A double click on an exported company opens its file's check.
#pragma once

#include "LoteExportacao.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

// The batch's rows as a table.
class TModeloLote : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { ColEmpresa, ColArquivo, ColSituacao, ColRegistros, ColErros, ColAvisos, QtdColunas };

    using QAbstractTableModel::QAbstractTableModel;
    void Define(std::vector<EmpresaLote> empresas);
    void Atualiza(int linha, EmpresaLote empresa);
    const EmpresaLote& Empresa(int linha) const { return empresas_.at(static_cast<std::size_t>(linha)); }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

    // The state as the table shows it: "Exportando - Etapa : 2 / 9", "Falhou: ...".
    static QString TextoSituacaoEmpresa(const EmpresaLote& e);

private:
    std::vector<EmpresaLote> empresas_;
};

// Carries the batch's reports, made on the runs' threads, to the window.
class TObservadorJanelaLote : public QObject, public TObservadorLote {
    Q_OBJECT
public:
    void Mudou(std::size_t linha) override { emit LinhaMudou(static_cast<int>(linha)); }
    void Terminou(std::size_t linha, const EmpresaLote&) override { emit LinhaMudou(static_cast<int>(linha)); }
    void LoteTerminado(const ResumoLote&) override { emit Fim(); }

signals:
    void LinhaMudou(int linha);
    void Fim();
};

class TFrmLoteExportacao : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLoteExportacao(PedidoLote pedido, QWidget* pai = nullptr);
    // Cancels what still runs and waits for it.
    ~TFrmLoteExportacao() override;

    // Reads the company list and starts. False when refused: Mensagem() says why.
    bool Inicia();
    const std::string& Mensagem() const { return mensagem_; }
    bool Terminado() const;
    TLoteExportacao* Lote() const { return lote_.get(); }
    TModeloLote* Modelo() const { return modelo_; }

    // Handlers.
    void BtnCancelarClick();
    void GrdEmpresasDoubleClick(const QModelIndex& indice);

    // Test hook, set before Inicia (TLoteExportacao::AntesDaEtapa).
    std::function<void(int empresa, const std::string& etapa, TFDMExporta& dm)> AntesDaEtapa;

    QLabel* LblPasta;
    QLabel* LblPeriodo;
    QTableView* GrdEmpresas;
    QSpinBox* SpnParalelas;
    QLabel* LblResumo;
    QPushButton* BtnCancelar;
    QPushButton* BtnFechar;

signals:
    // Every company has ended.
    void LoteTerminado();

protected:
    void closeEvent(QCloseEvent* evento) override;
    void reject() override;

private:
    void LinhaMudou(int linha);
    void Fim();

    PedidoLote pedido_;
    std::string mensagem_;
    TModeloLote* modelo_;
    TObservadorJanelaLote observador_;
    std::unique_ptr<TLoteExportacao> lote_;  // after the observer: it goes first
    bool terminado_ = false;
};
