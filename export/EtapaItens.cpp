// Stage 2: one record 54 per item of the period's documents, numbered within
// each document group, followed by the group's freight, insurance and other
// charges as items 991, 992 and 999; every product met goes to the product list.
#include "Etapas.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace {

// The document group of an item. Views into the row set's texts, which stay
// put while it is open.
struct Chave {
    std::string_view docConsumidor, numero, cfop;
    bool operator==(const Chave&) const = default;
};

// The columns the walk reads (the filter's among them); the others of the
// result are not kept.
const std::vector<std::string_view> ColunasLidas = {"DOCCONSUMIDOR",
                                                    "NUMERODOC",
                                                    "CFOP",
                                                    "CFOP_MOV",
                                                    "PRODUTO",
                                                    "NOMEPRODUTO",
                                                    "QUANTIDADEDEEMBALAGEM",
                                                    "VALORUNITARIO",
                                                    "SITUACAOTRIBUTARIA",
                                                    "ALIQUOTAIPI",
                                                    "ALIQUOTAICMS",
                                                    "BASEICMSST",
                                                    "MOVIMENTO",
                                                    "SERIEDOC",
                                                    "MODELODOC",
                                                    "VALORDESCONTO",
                                                    "BASEICMS",
                                                    "UNID",
                                                    "ALIQUOTAICMSRED",
                                                    "FRETE",
                                                    "VALORSEGURO",
                                                    "VALORDESPESASACESSORIAS",
                                                    "AGRUPAMENTO"};

}  // namespace

void EtapaItens(ContextoExportacao& c) {
    c.Etapa("itens (registros 54)");
    c.progresso.Etapa("Etapa : 2 / 9");
    c.progresso.Descricao("Preparando para gerar os itens do movimento, aguarde.....");
    auto& itens = c.dm.CDSItens;
    itens.Fecha();
    itens.GuardaSoColunas(ColunasLidas);
    itens.Parametro("TIPODOCUMENTO", "%");
    itens.Parametro("DATAINICIAL", c.opcoes.dataInicial);
    itens.Parametro("DATAFINAL", c.opcoes.dataFinal);
    itens.Parametro("EMPRESA", c.CodigoEmpresa());
    itens.Parametro("TIPOMOVIMENTO", "%");
    itens.Parametro("ATIVO", "A");
    AbreAguardando(c, itens);
    // Coupon sales are the coupon stages' business, model-2 notes are
    // summarised in records 61: neither takes part in this walk.
    itens.DefineFiltro(" ( AGRUPAMENTO <> 'ECF') ");
    // The condition reads the row under evaluation through a column looked up once.
    const auto modeloItem = itens.Campo("MODELODOC");
    itens.DefineFiltroFuncao([modeloItem](const TConjuntoDados&) { return !ModeloDois(modeloItem.TextoVista()); });
    c.progresso.MaximoStatus(itens.QuantidadeRegistros());
    c.progresso.PosicaoStatus(0);
    itens.Primeiro();

    const auto docConsumidor = itens.Campo("DOCCONSUMIDOR");
    const auto numeroDoc = itens.Campo("NUMERODOC");
    const auto cfop = itens.Campo("CFOP");
    const auto cfopMovimento = itens.Campo("CFOP_MOV");
    const auto produto = itens.Campo("PRODUTO");
    const auto nomeProduto = itens.Campo("NOMEPRODUTO");
    const auto quantidade = itens.Campo("QUANTIDADEDEEMBALAGEM");
    const auto valorUnitario = itens.Campo("VALORUNITARIO");
    const auto situacao = itens.Campo("SITUACAOTRIBUTARIA");
    const auto aliquotaIPI = itens.Campo("ALIQUOTAIPI");
    const auto aliquotaICMS = itens.Campo("ALIQUOTAICMS");
    const auto baseST = itens.Campo("BASEICMSST");
    const auto movimento = itens.Campo("MOVIMENTO");
    const auto serieDocumento = itens.Campo("SERIEDOC");
    const auto modeloDocumento = itens.Campo("MODELODOC");
    const auto valorDesconto = itens.Campo("VALORDESCONTO");
    const auto baseICMS = itens.Campo("BASEICMS");
    const auto unidade = itens.Campo("UNID");
    const auto aliquotaReducao = itens.Campo("ALIQUOTAICMSRED");
    const auto valorFrete = itens.Campo("FRETE");
    const auto valorSeguro = itens.Campo("VALORSEGURO");
    const auto valorDespesas = itens.Campo("VALORDESPESASACESSORIAS");
    auto chaveAtual = [&] { return Chave{docConsumidor.TextoVista(), numeroDoc.TextoVista(), cfop.TextoVista()}; };

    int numeroItem = 0;
    Chave anterior = chaveAtual();
    std::string serie, modelo, descricao;
    // The document of the previous item, whose model is already known: the
    // items of one document come together.
    std::string_view movimentoModelo, documentoModelo, numeroModelo, serieModelo, codigoModelo;
    bool temModelo = false;
    double frete = 0, seguro = 0, despesas = 0;
    char textoNumero[16];
    while (!itens.Fim() && !c.Cancelado()) {
        if (CFOPVendaJaEmECF(cfopMovimento.TextoVista())) {
            itens.Proximo();
            numeroItem = 0;
            anterior = chaveAtual();
            continue;
        }
        const std::string_view codigoProduto = produto.TextoVista();
        const std::string_view numero = numeroDoc.TextoVista();
        ++c.contador;
        c.progresso.PosicaoStatus(c.contador);
        descricao.assign("Produto:").append(codigoProduto).append(" - ").append(nomeProduto.TextoVista());
        c.progresso.Descricao(descricao);

        c.Referencia({"item do produto ", codigoProduto, " da nota ", numero});
        const std::string_view serieDoc = serieDocumento.TextoVista();
        const std::string_view mov = movimento.TextoVista(), documento = docConsumidor.TextoVista();
        const std::string_view codigo = modeloDocumento.TextoVista();
        if (!temModelo || mov != movimentoModelo || documento != documentoModelo || numero != numeroModelo ||
            serieDoc != serieModelo || codigo != codigoModelo) {
            serie = SerieDocumento(std::string(serieDoc));
            // The model of the item's document as its record 50 has it.
            const auto doc = c.modelosDocumentos.find(
                ChaveDocumento(std::string(mov), std::string(documento), std::string(numero), std::string(serieDoc)));
            modelo = doc != c.modelosDocumentos.end() && !doc->second.empty()
                         ? doc->second
                         : ModeloOuErro(std::string(codigo), "", std::string(numero));
            movimentoModelo = mov;
            documentoModelo = documento;
            numeroModelo = numero;
            serieModelo = serieDoc;
            codigoModelo = codigo;
            temModelo = true;
        }
        ++numeroItem;
        const std::string_view st = situacao.TextoVista();
        const bool semAliquota = SituacaoSemAliquota(st);
        const double qtd = quantidade.Real();
        const double unitario = valorUnitario.Real();
        const double ipiAliquota = aliquotaIPI.Real();
        const double icms = aliquotaICMS.Real();
        const double substituicao = baseST.Real();
        // The IPI of the item: rate times unit value times quantity.
        const double ipi = ipiAliquota * unitario * qtd / 100;
        const auto fimNumero = std::to_chars(textoNumero, textoNumero + sizeof textoNumero, numeroItem).ptr;
        c.GeradorSintegra.Registro54(documento, modelo, serie, numero, cfop.TextoVista(), st,
                                     std::string_view(textoNumero, static_cast<std::size_t>(fimNumero - textoNumero)),
                                     codigoProduto, qtd, qtd * unitario, valorDesconto.Real(), baseICMS.Real(),
                                     substituicao, ipi, semAliquota ? 0 : icms);
        c.CDSRegistro75.AcrescentaUmaVez(codigoProduto, nomeProduto.TextoVista(), unidade.TextoVista(), ipiAliquota,
                                         icms, aliquotaReducao.Real(), substituicao);
        frete = valorFrete.Real();
        seguro = valorSeguro.Real();
        despesas = valorDespesas.Real();
        itens.Proximo();
        if (!itens.Fim() && chaveAtual() == anterior) continue;

        // The document group is complete: its charges follow its items.
        numeroItem = 0;
        const std::pair<double, const char*> encargos[] = {{frete, "991"}, {seguro, "992"}, {despesas, "999"}};
        for (const auto& [valor, numeroEncargo] : encargos)
            if (valor > 0)
                c.GeradorSintegra.Registro54(anterior.docConsumidor, modelo, serie, anterior.numero, anterior.cfop, "",
                                             numeroEncargo, "", 0, 0, valor, 0, 0, 0, 0);
        anterior = chaveAtual();
    }
    itens.RemoveFiltro();
    itens.Fecha();
    itens.GuardaSoColunas({});
    c.progresso.PosicaoItens(0);
}
