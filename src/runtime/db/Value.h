#pragma once

#include "korva_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace korva::db {

enum class FieldType { Unknown, String, Integer, Float, Date, DateTime, Blob, Boolean };

// A typed parameter value. Null keeps its type so the server still knows what
// is bound.
struct KORVA_EXPORT ParamValue
{
    FieldType type = FieldType::Unknown;
    bool null = true;
    QVariant value; // double, qlonglong, QString, QDate, QDateTime, QByteArray
};

} // namespace korva::db
