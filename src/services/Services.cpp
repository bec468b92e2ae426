#include "Services.h"

#include "ServiceModules.h"

namespace {

struct ServiceModule
{
    void (*registerModule)();
    void (*unregisterModule)();
};

using namespace korva::services;

// Load order of the service modules.
constexpr ServiceModule modules[] = {
    { WSIntegracaoRavex::registerModule, WSIntegracaoRavex::unregisterModule },
    { WSIntegracaoSafeTrace::registerModule, WSIntegracaoSafeTrace::unregisterModule },
    { WS_CEP::registerModule, WS_CEP::unregisterModule },
    { WSCargas::registerModule, WSCargas::unregisterModule },
    { WSNFe::registerModule, WSNFe::unregisterModule },
    { WSCTe::registerModule, WSCTe::unregisterModule },
    { WSMDFe::registerModule, WSMDFe::unregisterModule },
    { InvoiceCareServices1::registerModule, InvoiceCareServices1::unregisterModule },
    { WS_MDE::registerModule, WS_MDE::unregisterModule },
    { U_RoterizacaoVisilogWS::registerModule, U_RoterizacaoVisilogWS::unregisterModule },
    { ApisulLog::registerModule, ApisulLog::unregisterModule },
    { WS_PamCard::registerModule, WS_PamCard::unregisterModule },
    { U_AverbacaoSeguroATM::registerModule, U_AverbacaoSeguroATM::unregisterModule },
};

} // namespace

void korva_register_services()
{
    for (const ServiceModule &m : modules)
        m.registerModule();
}

void korva_unregister_services()
{
    for (auto it = std::rbegin(modules); it != std::rend(modules); ++it)
        it->unregisterModule();
}
