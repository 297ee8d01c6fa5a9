#include "FormatoBrasileiro.h"

#include "Valores.h"

QString FormataValor(double valor) { return QString::fromStdString(TextoCentavos(CentavosDeReal(valor))); }

QString FormataData(Data data) { return QString::fromStdString(TextoData(data)); }

std::optional<Data> LeData(const QString& texto) {
    Data d;
    if (!LeTextoData(texto.toStdString(), d)) return std::nullopt;
    return d;
}

bool LeValor(const QString& texto, double& valor) {
    std::int64_t centavos = 0;
    const bool ok = LeValorBrasileiro(texto.toStdString(), centavos) == LeituraNumero::Ok;
    valor = ok ? static_cast<double>(centavos) / 100.0 : 0;
    return ok;
}
