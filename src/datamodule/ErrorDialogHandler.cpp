#include "ErrorDialogHandler.h"

// The error dialog registers its handler here when it is created; DBSync
// installs it for the module's windows. Below the composition root, so the
// dialog's part can reach it.
namespace korva::module {

namespace {

ErrorHandler &errorHandlerSlot()
{
    static ErrorHandler h;
    return h;
}

} // namespace

void setErrorDialogHandler(ErrorHandler handler)
{
    errorHandlerSlot() = std::move(handler);
}

ErrorHandler errorDialogHandler()
{
    return errorHandlerSlot();
}

} // namespace korva::module
