/*
 * Stores the message as UTF-8 for what() and as QString for message().
 */
#include "SheetError.h"

namespace korva::sheet {

SheetError::SheetError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

} // namespace korva::sheet
