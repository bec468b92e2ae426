// The smallest host: opens a connection from libpq's environment, reads and
// writes through it, loads the module given on the command line, hands it the
// connection and releases it.
//   consumer_host MODULE_FILE
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Handles.h"
#include "db/Query.h"

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: consumer_host MODULE_FILE\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    korva::db::Handle handle = 0;
    try {
        handle = korva::db::openHandle(QStringLiteral("POSTGRES"), {});
        korva::db::Database db;
        db.setDatabaseName(QStringLiteral("Consumer_Base"));
        db.attachHandle(handle);
        korva::db::Query q;
        q.setDatabaseName(QStringLiteral("Consumer_Base"));
        q.setSql({ QStringLiteral("select 6 * 7 as answer from dual") });
        q.open();
        std::printf("answer %d\n", q.fieldByName(QStringLiteral("answer")).asInt32());
        q.close();
        // The hand-off row the module reads at DBSync: English.
        q.setSql({ QStringLiteral(
            "insert into korva.korva_session (name, c_value, n_value) values (:n, :v, 1)") });
        q.paramByName(QStringLiteral("n")).setAsString(QStringLiteral("*BDE*LANGUAGE"));
        q.paramByName(QStringLiteral("v")).setAsString(QStringLiteral("3"));
        q.execSql();
        db.detachHandle();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "consumer_host: %s\n", e.what());
        return 1;
    }

    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "consumer_host: %s\n", dlerror());
        return 1;
    }
    auto dbSync
        = reinterpret_cast<void (*)(int32_t, korva::db::Handle, int32_t)>(dlsym(lib, "DBSync"));
    auto libExit = reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"));
    int rc = 0;
    if (!dbSync || !libExit) {
        std::fputs("consumer_host: the module lacks DBSync or LibExit\n", stderr);
        rc = 1;
    } else {
        try {
            dbSync(0, handle, 0);
            std::puts("module bound");
        } catch (const std::exception &e) {
            std::fprintf(stderr, "consumer_host: %s\n", e.what());
            rc = 1;
        }
        libExit();
    }
    dlclose(lib);
    korva::db::closeHandle(handle);
    return rc;
}
