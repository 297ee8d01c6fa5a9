// The preview grid's view of the period's documents: the shared grid model
// over the row set CDSSaidas, with its columns in Brazilian forms.
#pragma once

#include "ModeloGrade.h"

class TModeloSaidas : public TModeloGrade {
    Q_OBJECT
public:
    explicit TModeloSaidas(QObject* pai = nullptr);
};
