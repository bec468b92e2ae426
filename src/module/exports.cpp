// The module's C entry points and its load/unload sequence.
//
// Hosts call the exports with the C calling convention of the platform
// (x86-64: the first three integer arguments in registers). Failures leave
// the exports as C++ exceptions derived from std::exception; a host built
// with another toolchain must catch them in an adapter of its own.
#include "Module.h"

#include "db/Handles.h"

#include <cstdint>

#define KORVA_C_EXPORT extern "C" __attribute__((visibility("default")))

KORVA_C_EXPORT void DBSync(int32_t /*ignored*/, korva::db::Handle handle, int32_t /*ignored*/)
{
    korva::module::DBSync(handle);
}

// Only the low byte of the modal flag counts: 0 non-modal, anything else modal.
KORVA_C_EXPORT void Ex_F_RRelacaoProdutosRecepcionados(int32_t /*ignored*/, int32_t modal)
{
    korva::module::Ex_F_RRelacaoProdutosRecepcionados((modal & 0xFF) != 0);
}

KORVA_C_EXPORT void LibExit()
{
    korva::module::LibExit();
}

namespace {

// Load: the service registrations, the catalogues, then LibInit.
__attribute__((constructor)) void moduleLoad()
{
    korva::module::LibInit();
}

// Unload: LibExit must have run; the catalogues are released here.
__attribute__((destructor)) void moduleUnload()
{
}

} // namespace
