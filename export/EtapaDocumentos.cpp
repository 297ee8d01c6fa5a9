// Stage 1: the header records 10 and 11, then one record 50 per run of items
// with the same ICMS rate and CFOP of each document, the document's charges
// and discount spread over its items.
#include "Etapas.h"

namespace {

struct Documento {
    std::string movimento, cnpj, inscricao, uf, modelo, serie, numero, emitente, situacao;
    Data data;
};

struct Grupo {
    double valorTotal = 0, baseCalculo = 0, valorICMS = 0, outras = 0;
    double aliquota = 0;
    std::string cfop, situacaoTributaria;
};

void EscreveGrupo(ContextoExportacao& c, const Documento& d, const Grupo& g) {
    const bool semAliquota = SituacaoSemAliquota(g.situacaoTributaria);
    c.GeradorSintegra.Registro50(d.cnpj, d.inscricao, d.data, d.uf, d.modelo, d.serie, d.numero, g.cfop, d.emitente,
                                 g.valorTotal, g.baseCalculo, g.valorICMS, 0, g.outras, semAliquota ? 0 : g.aliquota,
                                 d.situacao);
}

// The columns the walk of a document reads, looked up once for every document.
struct ColunasDocumento {
    explicit ColunasDocumento(const TConjuntoDados& doc, const TConjuntoDados& itens)
        : valorProdutos(doc.Campo("VALORPRODUTOS")),
          frete(doc.Campo("FRETE")),
          seguro(doc.Campo("VALORSEGURO")),
          despesas(doc.Campo("VALORDESPESASACESSORIAS")),
          servicos(doc.Campo("VALORSERVICOS")),
          valor(doc.Campo("VALOR")),
          quantidade(itens.Campo("QUANTIDADEDEEMBALAGEM")),
          valorUnitario(itens.Campo("VALORUNITARIO")),
          aliquota(itens.Campo("ALIQUOTAICMS")),
          cfop(itens.Campo("CFOP")),
          cfopMovimento(itens.Campo("CFOP_MOV")),
          situacao(itens.Campo("SITUACAOTRIBUTARIA")),
          base(itens.Campo("BASEICMS")),
          baseST(itens.Campo("BASEICMSST")) {}
    TCampo valorProdutos, frete, seguro, despesas, servicos, valor;                           // of the document
    TCampo quantidade, valorUnitario, aliquota, cfop, cfopMovimento, situacao, base, baseST;  // of its items
};

// The items of one document in runs of the same rate and CFOP.
void PercorreGrupos(ContextoExportacao& c, const Documento& d, const ColunasDocumento& k) {
    auto& itens = c.dm.CDSItensMov;
    const double valorProdutos = k.valorProdutos.Real();
    const double frete = k.frete.Real();
    const double seguro = k.seguro.Real();
    const double despesas = k.despesas.Real();
    // The amount by which goods and charges exceed the document's total.
    const double desconto = valorProdutos + despesas + seguro + k.servicos.Real() + frete - k.valor.Real();

    const auto& quantidade = k.quantidade;
    const auto& valorUnitario = k.valorUnitario;
    const auto& aliquota = k.aliquota;
    const auto& cfop = k.cfop;
    const auto& cfopMovimento = k.cfopMovimento;
    const auto& situacao = k.situacao;
    const auto& base = k.base;
    const auto& baseST = k.baseST;

    auto novoGrupo = [&] {
        Grupo g;
        g.aliquota = aliquota.Real();
        g.cfop = cfop.Texto();
        g.situacaoTributaria = situacao.Texto();
        return g;
    };

    itens.Primeiro();
    Grupo g = novoGrupo();
    for (;;) {
        // Step 3: the current item joins the group.
        const double valorItem = quantidade.Real() * valorUnitario.Real();
        g.valorTotal += valorItem;
        const double parte = valorProdutos > 0 ? valorItem / valorProdutos : 1;
        g.valorTotal += frete * parte;
        g.valorTotal += seguro * parte;
        g.valorTotal += despesas * parte;
        g.valorTotal -= desconto * parte;
        if (baseST.Real() == 0) {
            g.baseCalculo += base.Real();
            g.valorICMS = g.baseCalculo * g.aliquota / 100;
            g.outras = g.valorTotal - g.baseCalculo;
        }
        itens.Proximo();
        // Step 4: a note for sales already registered on a fiscal printer is
        // declared with its CFOP and no values.
        const std::string_view cfopMov = cfopMovimento.TextoVista();
        if (CFOPVendaJaEmECF(cfopMov)) {
            g = Grupo{};
            g.cfop = cfopMov;
            itens.Ultimo();
        } else if (!itens.Fim() && aliquota.Real() == g.aliquota && cfop.TextoVista() == g.cfop) {
            continue;  // Step 5: same group
        }
        EscreveGrupo(c, d, g);  // Step 6
        if (itens.Fim()) break;
        g = novoGrupo();  // Step 7
    }
}

}  // namespace

std::string ChaveDocumento(const std::string& movimento, const std::string& docConsumidor, const std::string& numero,
                           const std::string& serie) {
    return Apara(movimento) + '\x1f' + Apara(docConsumidor) + '\x1f' + Apara(numero) + '\x1f' + Apara(serie);
}

// The model each document of the list gets in its record 50, so that its
// records 54 carry the same one. Documents of one key that disagree, or whose
// model does not read as a number, give no model: their items keep their own.
void ColheModelosDocumentos(ContextoExportacao& c) {
    auto& saidas = c.dm.CDSSaidas;
    const auto movimento = saidas.Campo("MOVIMENTO");
    const auto docConsumidor = saidas.Campo("DOCCONSUMIDOR");
    const auto numero = saidas.Campo("NUMERODOC");
    const auto serie = saidas.Campo("SERIEDOC");
    const auto modeloDoc = saidas.Campo("MODELODOC");
    const auto modeloTerceiro = saidas.Campo("MODELONFTERCEIRO");
    c.modelosDocumentos.clear();
    for (saidas.Primeiro(); !saidas.Fim(); saidas.Proximo()) {
        std::string modelo;
        if (!ModeloDocumento(
                Apara(CodigoModeloDocumento(modeloDoc.Texto(), modeloTerceiro.Nulo(), modeloTerceiro.Texto())), modelo))
            modelo.clear();
        const auto [i, novo] = c.modelosDocumentos.try_emplace(
            ChaveDocumento(movimento.Texto(), docConsumidor.Texto(), numero.Texto(), serie.Texto()), modelo);
        if (!novo && i->second != modelo) i->second.clear();
    }
}

std::string ModeloOuErro(const std::string& codigo, const std::string& movimento, const std::string& numeroDocumento) {
    std::string modelo;
    if (!ModeloDocumento(Apara(codigo), modelo))
        throw ErroConversaoExportacao("O modelo \"" + codigo + "\" do documento " + numeroDocumento +
                                      (movimento.empty() ? "" : " (movimento " + movimento + ")") +
                                      " não é um número.");
    return modelo;
}

void EtapaDocumentos(ContextoExportacao& c) {
    auto& g = c.GeradorSintegra;
    c.Etapa("documentos (registros 10, 11 e 50)");
    c.progresso.Etapa("Etapa : 1 / 9");
    g.Registro10(c.Empresa("CNPJ"), c.Empresa("INSCRICAOESTADUAL"), c.Empresa("RAZAOSOCIAL"), c.Empresa("NOMECIDADE"),
                 c.Empresa("ESTADO"), c.Empresa("DDD") + c.Empresa("FAX"), c.opcoes.dataInicial, c.opcoes.dataFinal, 3,
                 3, c.opcoes.modoPafEcf ? 1 : static_cast<int>(c.opcoes.finalidade));
    g.Registro11(c.Empresa("ENDERECO"), c.Empresa("NUMEROPREDIO"), "", c.Empresa("BAIRRO"), c.Empresa("CEP"),
                 c.Empresa("CONTATO"), c.Empresa("DDD") + c.Empresa("TELEFONE"));

    auto& saidas = c.dm.CDSSaidas;
    auto& itens = c.dm.CDSItensMov;
    // Each document's items are read for these columns only.
    itens.Fecha();
    itens.GuardaSoColunas({"QUANTIDADEDEEMBALAGEM", "VALORUNITARIO", "ALIQUOTAICMS", "CFOP", "CFOP_MOV",
                           "SITUACAOTRIBUTARIA", "BASEICMS", "BASEICMSST"});
    c.progresso.MaximoStatus(saidas.QuantidadeRegistros());
    c.progresso.PosicaoStatus(0);
    c.contador = 0;
    saidas.DefineFiltro(" ( AGRUPAMENTO <> 'ECF') ");
    ColheModelosDocumentos(c);
    saidas.Primeiro();

    const auto codMovimento = saidas.Campo("CODMOVESTOQUE");
    const auto cliente = saidas.Campo("NOMEFANTASIACLIENTE");
    const auto modeloDoc = saidas.Campo("MODELODOC");
    const auto modeloTerceiro = saidas.Campo("MODELONFTERCEIRO");
    const auto movimento = saidas.Campo("MOVIMENTO");
    const auto situacao = saidas.Campo("SITUACAO");
    const auto numeroDoc = saidas.Campo("NUMERODOC");
    const auto serieDoc = saidas.Campo("SERIEDOC");
    const auto dataDocumento = saidas.Campo("DATADOCUMENTO");
    const auto dataMovimento = saidas.Campo("DATAMOVIMENTO");
    const auto docConsumidor = saidas.Campo("DOCCONSUMIDOR");
    const auto inscricao = saidas.Campo("INSCRICAOESTADUAL");
    const auto ufCliente = saidas.Campo("ESTADOCLIENTE");
    const auto cfopDocumento = saidas.Campo("CFOP");
    const ColunasDocumento colunas(saidas, itens);
    // Most documents share a few model codes: the last one's model is kept.
    std::string codigoModelo, modeloDoCodigo;
    std::string descricao;
    while (!saidas.Fim() && !c.Cancelado()) {
        ++c.contador;
        c.progresso.PosicaoStatus(c.contador);
        descricao.assign(std::to_string(c.contador))
            .append(" Venda:")
            .append(codMovimento.TextoVista())
            .append("   Cliente:")
            .append(cliente.TextoVista());
        c.progresso.Descricao(descricao);
        if (ModeloDois(modeloDoc.TextoVista())) {  // summarised in records 61
            saidas.Proximo();
            continue;
        }
        Documento d;
        d.situacao = situacao.TextoVista() == "CANC." ? "S" : "N";
        if (movimento.Texto() == "S") {
            d.emitente = "P";
            ++c.estado.QtdSaidas;
        } else {
            d.emitente = "T";
            ++c.estado.QtdEntradas;
        }
        if (d.emitente == "T" && d.situacao == "S") {  // a cancelled entry is not declared
            saidas.Proximo();
            continue;
        }
        d.movimento = codMovimento.Texto();
        d.numero = numeroDoc.Texto();
        d.serie = SerieDocumento(serieDoc.Texto());
        std::string codigo = CodigoModeloDocumento(modeloDoc.Texto(), modeloTerceiro.Nulo(), modeloTerceiro.Texto());
        if (codigo != codigoModelo || codigoModelo.empty()) {
            modeloDoCodigo = ModeloOuErro(codigo, d.movimento, d.numero);
            codigoModelo = std::move(codigo);
        }
        d.modelo = modeloDoCodigo;
        d.data = movimento.TextoVista() == "S" ? dataDocumento.DataValor() : dataMovimento.DataValor();
        d.cnpj = docConsumidor.Texto();
        d.inscricao = inscricao.Texto();
        d.uf = ufCliente.Texto();

        c.Referencia({"nota ", d.numero, " (movimento ", d.movimento, ")"});
        itens.Fecha();
        itens.Parametro("EMPRESA", c.CodigoEmpresa());
        itens.Parametro("MOVIMENTO", d.movimento);
        itens.Abre();
        if (itens.Vazio()) {
            Grupo vazio;
            vazio.cfop = cfopDocumento.Texto();
            EscreveGrupo(c, d, vazio);
        } else {
            PercorreGrupos(c, d, colunas);
        }
        saidas.Proximo();
    }

    itens.Fecha();
    itens.GuardaSoColunas({});
    saidas.RemoveFiltro();
    saidas.Fecha();
    c.contador = 0;
    c.progresso.PosicaoStatus(0);
}
