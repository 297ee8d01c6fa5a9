#include "ModeloGrade.h"

TModeloGrade::TModeloGrade(std::vector<Coluna> colunas, QObject* pai)
    : QAbstractTableModel(pai), colunas_(std::move(colunas)) {}

void TModeloGrade::DefineConjunto(TConjunto* conjunto) {
    beginResetModel();
    conjunto_ = conjunto;
    DepoisDeMudar();
}

void TModeloGrade::DepoisDeMudar() {
    campos_.clear();
    if (conjunto_ && conjunto_->Ativo())
        for (const auto& c : colunas_) campos_.push_back(conjunto_->Campo(c.campo));
    endResetModel();
}

int TModeloGrade::rowCount(const QModelIndex& pai) const {
    if (pai.isValid() || campos_.empty() || !conjunto_->Ativo()) return 0;
    return conjunto_->QuantidadeRegistros();
}

int TModeloGrade::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QVariant TModeloGrade::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || campos_.empty() || !conjunto_->Ativo() || indice.row() >= conjunto_->QuantidadeRegistros())
        return {};
    const auto& coluna = colunas_[static_cast<std::size_t>(indice.column())];
    if (papel == Qt::TextAlignmentRole) return QVariant(coluna.alinhamento);
    if (papel != Qt::DisplayRole) return {};
    // The cursor goes straight to the row painted, and back where its user left it.
    const int atual = conjunto_->NumeroRegistro();
    if (!conjunto_->IrPara(indice.row() + 1)) return {};
    const TCampo& campo = campos_[static_cast<std::size_t>(indice.column())];
    QString texto;
    if (!campo.Nulo()) texto = coluna.texto ? coluna.texto(campo) : QString::fromStdString(campo.Texto());
    conjunto_->IrPara(atual);
    return texto;
}

QVariant TModeloGrade::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao == Qt::Horizontal && papel == Qt::DisplayRole && secao >= 0 &&
        secao < static_cast<int>(colunas_.size()))
        return colunas_[static_cast<std::size_t>(secao)].titulo;
    return QAbstractTableModel::headerData(secao, orientacao, papel);
}
