#pragma once

#include <QObject>
#include <exception>
#include <functional>

namespace korva::module {

// The handler DBSync installs for the module's windows: the error dialog's
// Translate, which registers itself here when it is created.
using ErrorHandler = std::function<void(QObject *sender, const std::exception &error)>;
void setErrorDialogHandler(ErrorHandler handler);
ErrorHandler errorDialogHandler();

} // namespace korva::module
