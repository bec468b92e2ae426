#pragma once

// The module linked into the test and bound to the test database as a host
// leaves it: LibInit, a fresh handle, no hand-off rows left from elsewhere,
// DBSync, and (optionally) the session's current company. LibExit and the
// handle's close when it ends.

#include "PgTest.h"

#include "datamodule/U_Datamodule_Library.h"
#include "lifecycle/Lifecycle.h"

namespace korva::test {

class ModuleSession
{
public:
    enum HandOff { ClearHandOff, KeepHandOff };

    // company 0 leaves the session's current company as it is.
    explicit ModuleSession(int company = 0, HandOff handOff = ClearHandOff)
    {
        module::LibInit();
        m_handle = openPgHandle();
        if (handOff == ClearHandOff)
            psql(QStringLiteral("delete from korva.korva_session"));
        module::DBSync(m_handle);
        if (company > 0)
            DataModule_Library->SetEmpresa(company);
    }
    ~ModuleSession()
    {
        module::LibExit();
        db::closeHandle(m_handle);
    }
    ModuleSession(const ModuleSession &) = delete;
    ModuleSession &operator=(const ModuleSession &) = delete;

    db::Handle handle() const { return m_handle; }

private:
    db::Handle m_handle = 0;
};

} // namespace korva::test
