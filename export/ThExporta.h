// ThExporta: the export run. It walks the stages in their order, writes
// through the run's writer, reports progress, stops at the cancel or interrupt
// request, and at the end closes the file (signed in PAF-ECF mode) and reports
// the result. TServicoExportacao (ServicoExportacao.h) starts it.
#pragma once

#include "DMNelvora.h"
#include "Exportacao.h"
#include "ListaProdutos.h"
#include "Sintegra.h"

#include <functional>
#include <memory>
#include <string>

// What Processar prepares for a run: ClientEmpresaLocal on the company, the
// period's documents in CDSSaidas and the company's accountant in CDSContador.
// False when the company does not exist.
bool PreparaExportacao(TFDMExporta& dm, const OpcoesExportacao& opcoes);

class ThExporta {
public:
    // The writer's file is open; CDSSaidas and CDSContador were opened for the
    // period and ClientEmpresaLocal stands on the chosen company.
    ThExporta(TFDMExporta& dm, sintegra::tSintegra& GeradorSintegra, OpcoesExportacao opcoes, EstadoExportacao& estado,
              TProgressoExportacao& progresso);

    // The run on the calling thread. Returns true when the complete file took
    // its name; false when the run was cancelled, interrupted or failed: then
    // nothing was published and an earlier file of that name is left as it
    // was. A failure's text went to the progress.
    bool Executa();

    TCDSRegistro75 CDSRegistro75;

    // The run ended because it was cancelled (Cancelar), or interrupted.
    bool Cancelada() const { return cancelada_; }
    bool Interrompida() const { return interrompida_; }

    // Runs before each stage with its name ("documentos", "itens", "cupons",
    // "notas modelo 2", "inventario", "produtos", "final"), on the run's thread.
    std::function<void(const std::string& etapa)> AntesDaEtapa;

private:
    bool cancelada_ = false;
    bool interrompida_ = false;
    void Completa();

    TFDMExporta& dm_;
    sintegra::tSintegra& gerador_;
    OpcoesExportacao opcoes_;
    EstadoExportacao& estado_;
    TProgressoExportacao& progresso_;
};
