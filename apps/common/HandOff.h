#pragma once

#include "db/Handles.h"

#include <QList>
#include <QPair>
#include <QString>

namespace korva::host {

// Writes the session hand-off rows the module reads at DBSync (name and
// value, e.g. "LANGUAGE" and "3"), in order, through the host's handle.
void writeHandOff(db::Handle handle, const QList<QPair<QString, QString>> &rows);

} // namespace korva::host
