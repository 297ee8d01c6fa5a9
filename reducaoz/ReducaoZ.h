// TFrmReducaoZ: the window in which the Z-reductions of each fiscal printer
// (counters, totals, totals per tax rate) are typed in from the printed
// reports, edited and deleted. Its queries go through the data layer
// (TConsultasReducaoZ) on the connection it is handed; what decides whether a
// reduction may be stored, and the store itself, is TReducaoZDados: the window
// reads its controls into it, shows what it answers and focuses the control
// it names.
#pragma once

#include "DMNelvora.h"
#include "Dialogos.h"
#include "FormatoBrasileiro.h"
#include "ModeloGrade.h"
#include "ReducaoZDados.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QWidget;

// The rate rows of the reduction being typed in.
class TModeloAliquotas : public QAbstractTableModel {
public:
    TModeloAliquotas(const TReducaoZDados& reducao, QObject* pai);
    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;
    void Recarrega();

private:
    const TReducaoZDados& reducao_;
};

class TFrmReducaoZ : public QDialog {
    Q_OBJECT
public:
    // The main window hands over its connection and shows the window modally.
    explicit TFrmReducaoZ(TConexaoSQL& Conexao, QWidget* pai = nullptr);
    ~TFrmReducaoZ() override;

    TConexaoSQL& Conexao;
    unsigned short AnoAtual = 0;
    Data DataInicialPeriodo{};
    Data DataFinalPeriodo{};
    TConsultasReducaoZ Dados;
    TReducaoZDados Reducao;

    // Controls, named as the window's design names them.
    QGroupBox* GrpBxPeriodo;
    QComboBox* CbxMes;
    QSpinBox* EdtAno;
    QComboBox* RxDBLkCbEMPRESA;
    QPushButton* BitBtn5;
    QGroupBox* GrpBxMaquina;
    QComboBox* DbLkpCbBxSerie;
    QPushButton* BtBtnConfirmaMaquina;
    QStackedWidget* PgCntrlPrincipal;
    QWidget* TbShtConsulta;
    QWidget* TbShtDetalhes;
    QTableView* RxDBGrid1;
    QLineEdit* RxDbCbEdtNumeroSerie;
    QLineEdit* RxDbClcNumero;
    QLineEdit* DbdtEdtData;
    QLineEdit* RxDbClcPrimeiroCupom;
    QLineEdit* RxDbclcEdtUltimoCupom;
    QLineEdit* RxDbClcEdtContadorReducao;
    QLineEdit* RxDbClcContadorReinicio;
    QLineEdit* RxDbClcEdtVendaBruta;
    QLineEdit* RxDbClcEdtGrandeTotal;
    QLineEdit* RxClcEdtVendaLiquida;
    QPushButton* SBAtualizaCupons;
    QGroupBox* GrpBxAliquotas;
    QComboBox* DbCbAliquota;
    QLineEdit* RxClcEdtValor;
    QPushButton* BtBtnIncluirAliquota;
    QTableView* RxDBGrid2;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QGroupBox* GrpBxBotoes;
    QPushButton* BitBtn3;
    QPushButton* BitBtn6;
    QPushButton* BitBtn8;

    // Marker of SBAtualizaCupons: 1 while a lookup it asked for runs.
    int MarcadorAtualizaCupons = 0;

    // Handlers.
    void FormShow();
    void BitBtn5Click();
    void BtBtnConfirmaMaquinaClick();
    void BitBtn3Click();
    void BitBtn6Click();
    void BitBtn8Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BtBtnIncluirAliquotaClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void CalculaVendaLiquida();
    void DbdtEdtDataExit();
    void SBAtualizaCuponsClick();

    // Ends the window at once, without asking about a pending edit (the
    // program was told to end).
    void Termina();
    // Esc and the close box: a pending edit with changes is discarded only
    // when the user says so.
    void reject() override;

protected:
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // A message box through the windows' dialogs.
    void Mensagem(IconeMensagem icone, const QString& titulo, const QString& texto);
    // A question whose default answer is Não; true when the user says Sim.
    bool Confirma(const QString& pergunta);
    // Runs a handler; an error it raises is shown as the program's general
    // error handler shows it, and the window goes on.
    void Protegido(const std::function<void()>& manipulador);
    void MostraFalhaTransacao(const std::exception& erro);
    void MostraPagina(QWidget* pagina);
    std::optional<std::int64_t> EmpresaEscolhida() const;
    TextosReducaoZ Textos() const;
    void Preenche(const TextosReducaoZ& textos);
    QWidget* Controle(CampoReducaoZ campo) const;
    void MostraRecusa(const std::string& titulo, const std::string& mensagem, CampoReducaoZ campo);
    // What the page shows, to tell whether an edit has changes.
    QString Retrato() const;
    // Leaving a pending edit: true when there is none, it has no changes, or
    // the user agrees to discard them (then it is closed).
    bool AbandonaEdicao();
    void FechaEdicao();
    void MostraAliquotas();
    bool LeData(Data& dia) const;
    static bool DataVazia(const QString& texto);

    TModeloGrade* modeloConsulta_;
    TModeloAliquotas* modeloAliquotas_;
    bool mostrada_ = false;
    bool terminando_ = false;
    QString retrato_;  // the page as Novo or Editar showed it
    // The day whose coupon-range lookup filled the coupon fields, and what it put there.
    QString diaCupons_, primeiroCupons_, ultimoCupons_;
};
