#pragma once

#include "korva_export.h"

#include <QString>
#include <stdexcept>

namespace korva::soap {

// Failures of the SOAP layer: bad values, unregistered types, refused XML.
class KORVA_EXPORT SoapError : public std::runtime_error
{
public:
    explicit SoapError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace korva::soap
