// A grid's view of a row set: a table model that reads the named columns of
// the row set's rows in place, through its cursor (no copy of the rows), so
// that a large result opens and scrolls at once. Read-only and editable row
// sets are shown alike.
#pragma once

#include "ConjuntoDados.h"

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

class TModeloGrade : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Coluna {
        std::string campo;
        QString titulo;
        // The text of a value that is not NULL (a NULL shows nothing); the
        // column's text when not given.
        std::function<QString(const TCampo&)> texto;
        Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
    };

    explicit TModeloGrade(std::vector<Coluna> colunas, QObject* pai = nullptr);

    // The row set shown (may be closed); call around every opening or closing.
    void DefineConjunto(TConjunto* conjunto);
    void AntesDeMudar() { beginResetModel(); }
    void DepoisDeMudar();

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;

private:
    std::vector<Coluna> colunas_;
    TConjunto* conjunto_ = nullptr;
    std::vector<TCampo> campos_;  // one per column, while the row set is open
};
