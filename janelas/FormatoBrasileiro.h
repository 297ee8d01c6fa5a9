// Amounts and dates as a Brazilian reads and types them (1.234,56 and
// 31/03/2010) in the windows' edits and grids, whatever the machine's locale:
// thin Qt forms of the program's own (Valores.h, Datas.h).
#pragma once

#include "Datas.h"

#include <QString>
#include <optional>

QString FormataValor(double valor);  // "#,##0.00", to the nearest cent
QString FormataData(Data data);      // dd/mm/aaaa
// A dd/mm/aaaa text as a date; nothing when it is empty or not a real date.
std::optional<Data> LeData(const QString& texto);
// A typed amount ("1.234,56"; empty is 0); false when it is not one.
bool LeValor(const QString& texto, double& valor);
