#pragma once

#include "korva_export.h"

#include <QString>
#include <stdexcept>

namespace korva::sheet {

// Every failure of the spreadsheet layer: the file cannot be created or
// written, a cell cannot be stored, the data set cannot be read. The message
// names the file and the reason and is fit to show to a user.
class KORVA_EXPORT SheetError : public std::runtime_error
{
public:
    explicit SheetError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace korva::sheet
