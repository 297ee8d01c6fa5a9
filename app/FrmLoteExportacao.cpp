#include "FrmLoteExportacao.h"

#include "FormatoBrasileiro.h"
#include "FrmVerificacaoSintegra.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <filesystem>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }

}  // namespace

// ---------------------------------------------------------------- the table

void TModeloLote::Define(std::vector<EmpresaLote> empresas) {
    beginResetModel();
    empresas_ = std::move(empresas);
    endResetModel();
}

void TModeloLote::Atualiza(int linha, EmpresaLote empresa) {
    if (linha < 0 || static_cast<std::size_t>(linha) >= empresas_.size()) return;
    empresas_[static_cast<std::size_t>(linha)] = std::move(empresa);
    emit dataChanged(index(linha, 0), index(linha, QtdColunas - 1));
}

int TModeloLote::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(empresas_.size());
}

int TModeloLote::columnCount(const QModelIndex& pai) const { return pai.isValid() ? 0 : QtdColunas; }

QString TModeloLote::TextoSituacaoEmpresa(const EmpresaLote& e) {
    QString texto = QString::fromUtf8(TextoSituacao(e.situacao));
    if (e.situacao == SituacaoEmpresa::Exportando && !e.etapa.empty()) texto += " - " + Q(e.etapa);
    if (e.situacao == SituacaoEmpresa::Falhou && !e.mensagem.empty()) texto += ": " + Q(e.mensagem);
    return texto;
}

QVariant TModeloLote::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid()) return {};
    const auto& e = empresas_.at(static_cast<std::size_t>(indice.row()));
    const bool exportada = e.situacao == SituacaoEmpresa::Exportada;
    const bool verificada = exportada && e.resultado.verificado;
    if (papel == Qt::DisplayRole) {
        switch (indice.column()) {
            case ColEmpresa: return QString::number(e.codigo) + " - " + Q(e.nome);
            case ColArquivo: return Q(std::filesystem::path(e.arquivo).filename().string());
            case ColSituacao: return TextoSituacaoEmpresa(e);
            case ColRegistros: return exportada ? QVariant(e.resultado.contagem.linhas) : QVariant();
            case ColErros:
                return verificada ? QVariant(static_cast<qulonglong>(e.resultado.errosVerificacao)) : QVariant();
            case ColAvisos:
                return verificada ? QVariant(static_cast<qulonglong>(e.resultado.avisosVerificacao)) : QVariant();
        }
    }
    if (papel == Qt::ToolTipRole) {
        if (indice.column() == ColArquivo) return Q(e.arquivo);
        if (!e.mensagem.empty()) return Q(e.mensagem);
    }
    if (papel == Qt::TextAlignmentRole && indice.column() >= ColRegistros)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TModeloLote::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole) return {};
    static const char* const titulos[] = {"Empresa", "Arquivo", "Situação", "Registros", "ERRO", "AVISO"};
    return secao >= 0 && secao < QtdColunas ? QString::fromUtf8(titulos[secao]) : QVariant();
}

// ---------------------------------------------------------------- the window

TFrmLoteExportacao::TFrmLoteExportacao(PedidoLote pedido, QWidget* pai) : QDialog(pai), pedido_(std::move(pedido)) {
    setObjectName("FrmLoteExportacao");
    setWindowTitle(QString::fromUtf8("PRAXO - Exportar todas as empresas"));
    resize(860, 420);
    auto* coluna = new QVBoxLayout(this);

    LblPasta = new QLabel;
    LblPasta->setObjectName("LblPasta");
    LblPasta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    coluna->addWidget(LblPasta);
    LblPeriodo =
        new QLabel(QString::fromUtf8("Período: ") + FormataData(pedido_.opcoes.dataInicial) + QString::fromUtf8(" a ") +
                   FormataData(pedido_.opcoes.dataFinal) + QString::fromUtf8("    Finalidade: ") +
                   QString::fromUtf8(TextoFinalidade(pedido_.opcoes.finalidade)));
    LblPeriodo->setObjectName("LblPeriodo");
    LblPeriodo->setWordWrap(true);
    coluna->addWidget(LblPeriodo);

    GrdEmpresas = new QTableView;
    GrdEmpresas->setObjectName("GrdEmpresas");
    GrdEmpresas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdEmpresas->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdEmpresas->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdEmpresas->verticalHeader()->setVisible(false);
    GrdEmpresas->verticalHeader()->setDefaultSectionSize(20);
    GrdEmpresas->setAlternatingRowColors(true);
    modelo_ = new TModeloLote(this);
    GrdEmpresas->setModel(modelo_);
    const int larguras[] = {170, 230, 260, 70, 50, 50};
    for (int i = 0; i < TModeloLote::QtdColunas; ++i) GrdEmpresas->setColumnWidth(i, larguras[i]);
    GrdEmpresas->horizontalHeader()->setSectionResizeMode(TModeloLote::ColSituacao, QHeaderView::Stretch);
    coluna->addWidget(GrdEmpresas, 1);

    LblResumo = new QLabel;
    LblResumo->setObjectName("LblResumo");
    LblResumo->setWordWrap(true);
    coluna->addWidget(LblResumo);

    auto* baixo = new QHBoxLayout;
    auto* rotulo = new QLabel(QString::fromUtf8("Empresas ao mesmo tempo:"));
    baixo->addWidget(rotulo);
    SpnParalelas = new QSpinBox;
    SpnParalelas->setObjectName("SpnParalelas");
    SpnParalelas->setRange(1, 64);
    SpnParalelas->setValue(
        static_cast<int>(pedido_.paralelas > 0 ? pedido_.paralelas : TLoteExportacao::ParalelasPadrao()));
    rotulo->setBuddy(SpnParalelas);
    baixo->addWidget(SpnParalelas);
    baixo->addStretch(1);
    BtnCancelar = new QPushButton(QString::fromUtf8("Cancelar"));
    BtnCancelar->setObjectName("BtnCancelar");
    BtnCancelar->setAutoDefault(true);
    baixo->addWidget(BtnCancelar);
    BtnFechar = new QPushButton(QString::fromUtf8("&Fechar"));
    BtnFechar->setObjectName("BtnFechar");
    BtnFechar->setAutoDefault(true);
    BtnFechar->setEnabled(false);
    baixo->addWidget(BtnFechar);
    coluna->addLayout(baixo);

    connect(BtnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });
    connect(BtnFechar, &QPushButton::clicked, this, [this] { close(); });
    connect(GrdEmpresas, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { GrdEmpresasDoubleClick(i); });
    connect(SpnParalelas, &QSpinBox::valueChanged, this, [this](int n) {
        if (lote_) lote_->DefineParalelas(static_cast<unsigned>(n));
    });
    connect(
        &observador_, &TObservadorJanelaLote::LinhaMudou, this, [this](int l) { LinhaMudou(l); }, Qt::QueuedConnection);
    connect(
        &observador_, &TObservadorJanelaLote::Fim, this, [this] { Fim(); }, Qt::QueuedConnection);
}

TFrmLoteExportacao::~TFrmLoteExportacao() { lote_.reset(); }

bool TFrmLoteExportacao::Inicia() {
    pedido_.paralelas = static_cast<unsigned>(SpnParalelas->value());
    auto lote = std::make_unique<TLoteExportacao>(pedido_, observador_);
    lote->AntesDaEtapa = AntesDaEtapa;
    LblPasta->setText(QString::fromUtf8("Pasta: ") + Q(lote->Pasta()));
    if (!lote->Inicia()) {
        mensagem_ = lote->Mensagem();
        return false;
    }
    lote_ = std::move(lote);
    modelo_->Define(lote_->Empresas());
    LblResumo->setText(QString::fromUtf8("Exportando ") + QString::number(lote_->Quantidade()) +
                       QString::fromUtf8(" empresas..."));
    return true;
}

bool TFrmLoteExportacao::Terminado() const { return terminado_; }

void TFrmLoteExportacao::LinhaMudou(int linha) {
    if (lote_) modelo_->Atualiza(linha, lote_->Empresa(static_cast<std::size_t>(linha)));
}

void TFrmLoteExportacao::Fim() {
    if (!lote_ || terminado_) return;
    terminado_ = true;
    modelo_->Define(lote_->Empresas());
    const auto r = lote_->Resumo();
    auto conta = [](std::size_t n, const char* um, const char* varias) {
        return QString::number(n) + " " + QString::fromUtf8(n == 1 ? um : varias);
    };
    LblResumo->setText(QString::fromUtf8("Terminado: ") + conta(r.exportadas, "exportada", "exportadas") + " (" +
                       QString::number(r.comErro) + QString::fromUtf8(" com ERRO na verificação), ") +
                       conta(r.falharam, "falhou", "falharam") + ", " + conta(r.canceladas, "cancelada", "canceladas") +
                       QString::fromUtf8(". Clique duas vezes numa empresa exportada para ver a verificação."));
    BtnCancelar->setEnabled(false);
    BtnFechar->setEnabled(true);
    BtnFechar->setFocus();
    emit LoteTerminado();
}

void TFrmLoteExportacao::BtnCancelarClick() {
    if (!lote_ || terminado_) return;
    lote_->Cancela();
    BtnCancelar->setEnabled(false);
    LblResumo->setText(QString::fromUtf8("Aguarde, a exportação das empresas está sendo cancelada..."));
}

void TFrmLoteExportacao::GrdEmpresasDoubleClick(const QModelIndex& indice) {
    if (!indice.isValid()) return;
    const auto& e = modelo_->Empresa(indice.row());
    if (e.situacao == SituacaoEmpresa::Exportada) MostraVerificacao(this, e.arquivo);
}

void TFrmLoteExportacao::closeEvent(QCloseEvent* evento) {
    // The runs end first: Cancelar, or wait.
    if (lote_ && !terminado_) {
        LblResumo->setText(QString::fromUtf8("Aguarde o fim da exportação ou clique em Cancelar."));
        evento->ignore();
        return;
    }
    QDialog::closeEvent(evento);
}

void TFrmLoteExportacao::reject() {
    // Esc closes only a batch that has ended.
    if (lote_ && !terminado_) {
        LblResumo->setText(QString::fromUtf8("Aguarde o fim da exportação ou clique em Cancelar."));
        return;
    }
    QDialog::reject();
}
