// The main window: company, period and options, the preview of the period's
// documents, the export with its progress, cancel and close. The window only
// reads its controls, calls the data module and the run, and shows results;
// the database is read below it.
#pragma once

#include "DMNelvora.h"
#include "Exportacao.h"
#include "FrmLoteExportacao.h"
#include "ServicoExportacao.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;
class TModeloSaidas;
class TProgressoJanela;

class TFrmPrincipalSintegra : public QMainWindow {
    Q_OBJECT
public:
    // `pastaPrograma`: the program's folder (with its separator), where the
    // version, dbxconnections.ini and the exported file are found; empty: the
    // executable's. `argumentos`: the command line after the program's name.
    explicit TFrmPrincipalSintegra(std::string pastaPrograma = {}, QStringList argumentos = {}, QWidget* pai = nullptr);
    ~TFrmPrincipalSintegra() override;

    // The bindings to the data module take effect from here on.
    void DefineModulo(TFDMExporta* modulo);
    // Waits until a run's thread has ended (the program's last step).
    void AguardaExportacao();
    bool ExportacaoViva() const { return servico_ != nullptr; }
    // The program is to end (the version check asked for it): once the event
    // loop returns, after any run's thread has ended.
    void PedeTermino();

    // Handlers.
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void BtnCancelarClick();
    void BtnFecharClick();
    void RdGrpTipoPeriodoClick();
    void RxSpinButton1TopClick();
    void RxSpinButton1BottomClick();
    void BtnPesquisarClick();
    void BtnExportarClick();
    void InformarReduoZECF1Click();
    void VerificarArquivoSintegra1Click();
    // Every company of the database into a folder, with the window's period and options.
    void ExportarTodasEmpresas1Click();
    void Atualizaresteprograma1Click() {}

    // The window's side of the run: Exportando while a run is going, and
    // CancelaExportacao after Cancelar until it has ended.
    EstadoExportacao Estado;
    bool ModoPafEcf = false;
    std::string ArquivoPafEcf;
    Data DataInicialPeriodo{}, DataFinalPeriodo{};
    std::string VersaoBuild;

    // Run on the export thread just before the run reads, and before each of
    // its stages; tests hold the thread here to look at the window while a run
    // is surely alive.
    std::function<void()> AntesDaExportacao;
    std::function<void(const std::string& etapa, TFDMExporta& dm)> AntesDaEtapa;

    // Controls.
    QLabel* RxLabel1;
    QLabel* Panel1;
    QComboBox* RxDBLkCbEMPRESA;
    QGroupBox* RdGrpTipoPeriodo;
    QRadioButton* RdBtnMensal;
    QRadioButton* RdBtnPeriodo;
    QStackedWidget* PgCntrlTipoPeriodo;
    QWidget* TbShtMes;
    QWidget* TbShtPeriodo;
    QComboBox* CbxMes;
    QLineEdit* EdtAno;
    QToolButton* RxSpinButton1Top;
    QToolButton* RxSpinButton1Bottom;
    QLineEdit* DtEdtDataInicial;
    QLineEdit* DtEdtDataFinal;
    QPushButton* BtnPesquisar;
    QTableView* DBGrdVendas;
    QLabel* LblTotalRegistros;
    QCheckBox* ChkBxPAF_ECF;
    QCheckBox* ChkbxItemCupom;
    QCheckBox* ChkBxInventario;
    QLineEdit* DtEdtInventario;
    QCheckBox* ChkBxNovoContador;
    QCheckBox* ChkBxReg88;
    QComboBox* CbxFinalidade;  // record 10's finalidade: normal or total rectification
    QGroupBox* RdGpStatus;
    QLabel* LblDescricao;
    QLabel* LblEtapas;
    QLabel* LblTempoEtapa;  // the stage's elapsed time while the database works
    QProgressBar* PgrStatus;
    QProgressBar* PgrItens;
    QLabel* PnlStatus;
    QPushButton* BtnExportar;
    QPushButton* BtnCancelar;
    QPushButton* BtnFechar;
    QStatusBar* StStatus;
    QAction* Atualizaresteprograma1;
    QAction* InformarReduoZECF1;
    QAction* VerificarArquivoSintegra1;
    QAction* ExportarTodasEmpresas1;
    // The open window of the export of every company.
    QPointer<TFrmLoteExportacao> FrmLote;

signals:
    // The run's thread has ended and the window is free again.
    void ExportacaoTerminada();

protected:
    void showEvent(QShowEvent* evento) override;
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void MontaControles();
    // Runs a handler; an error it lets out goes to the general error handler.
    void Protegido(const std::function<void()>& tratador);
    int AnoInformado() const;
    void MudaAno(int passo);
    // Refuses a request while the run's thread lives, with its status-bar
    // text (or the cancelling text after Cancelar).
    bool RecusaDuranteExportacao(const char* texto);
    bool EmpresaEscolhida(int& codigo);
    // `final`: the run no longer writes its snapshot; wait for it if need be.
    void AplicaProgresso(bool final = false);
    void ProgressoMudou();
    void FimDaExportacao();
    // The end of a run belongs to this window: while another window of the
    // program is active, what it shows waits until this one is active again.
    bool OutraJanelaAtiva() const;
    void MostraQuandoAtiva(std::function<void()> mostra);
    void MostraPendentes();
    void AtualizaTempoEtapa();

    std::string pastaPrograma_;
    QStringList argumentos_;
    TFDMExporta* dm_ = nullptr;
    TModeloSaidas* modeloSaidas_;
    bool mostrado_ = false;
    bool erroVerificacaoMostrado_ = false;
    bool verificando_ = false;
    bool terminando_ = false;
    bool fechamentoConfirmado_ = false;

    // What Processar chose, handed over to the run by Exportar.
    int empresaProcessada_ = 0;
    // The start-up's error, not told again by the first activation.
    std::string erroInicio_;

    std::unique_ptr<TServicoExportacao> servico_;
    TProgressoJanela* progresso_ = nullptr;
    QTimer* temporizadorProgresso_;
    QElapsedTimer ultimaPintura_;
    // The stage's clock, and whether the run waits for the database.
    QElapsedTimer relogioEtapa_;
    bool esperandoBanco_ = false;
    QString ultimaEtapa_;
    QTimer* temporizadorTempo_;
    // What waits for this window to be active.
    std::vector<std::function<void()>> pendentes_;
};
