/*
 * Holds one optional locale behind a mutex and hands out copies of it.
 */
#include "ModuleLocale.h"

#include <QMutex>
#include <optional>

namespace korva {

namespace {
QMutex &guard()
{
    static QMutex m;
    return m;
}
std::optional<QLocale> &current()
{
    static std::optional<QLocale> l;
    return l;
}
} // namespace

QLocale moduleLocale()
{
    QMutexLocker lock(&guard());
    // The fallback is built on each call, so while nothing is set it follows changes to Qt's
    // default locale.
    return current().value_or(QLocale());
}

void setModuleLocale(const QLocale &locale)
{
    QMutexLocker lock(&guard());
    current() = locale;
}

void resetModuleLocale()
{
    QMutexLocker lock(&guard());
    current().reset();
}

} // namespace korva
