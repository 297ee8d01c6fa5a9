#include "ModeloSaidas.h"

#include "FormatoBrasileiro.h"
#include "Texto.h"

namespace {

using Coluna = TModeloGrade::Coluna;

constexpr Qt::Alignment Esquerda = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Direita = Qt::AlignRight | Qt::AlignVCenter;

// Without the CHAR column's padding: spaces only, a tab is the document's own.
QString TextoAparado(const TCampo& campo) {
    const auto texto = AparaEspacos(campo.TextoVista());
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}
QString Valor(const TCampo& campo) { return FormataValor(campo.Real()); }
QString DataBr(const TCampo& campo) { return FormataData(campo.DataValor()); }

std::vector<Coluna> Colunas() {
    return {
        {"TIPO", "Tipo", TextoAparado, Esquerda},
        {"NUMERODOC", "Nota Fiscal", TextoAparado, Esquerda},
        {"DATAMOVIMENTO", QString::fromUtf8("Emissão"), DataBr, Esquerda},
        {"CFOP", "CFOP", TextoAparado, Esquerda},
        {"DATADOCUMENTO", QString::fromUtf8("Saída"), DataBr, Esquerda},
        {"VALOR", "Valor Total", Valor, Direita},
        {"BASEICMS", "Base ICMS", Valor, Direita},
        {"VALORICMS", "Valor ICMS", Valor, Direita},
        {"ALIQUOTAICMS", "Aliq. ICMS", Valor, Direita},
        {"CNPJ", "CNPJ", TextoAparado, Esquerda},
        {"ESTADO", "UF", TextoAparado, Esquerda},
    };
}

}  // namespace

TModeloSaidas::TModeloSaidas(QObject* pai) : TModeloGrade(Colunas(), pai) {}
