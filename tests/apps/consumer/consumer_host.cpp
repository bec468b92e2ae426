// The smallest C++ host built against an installed tree: opens a connection
// through the runtime's handles, loads the module given on the command line,
// binds it through the C face of korva_module.h and releases it.
//   consumer_host MODULE_FILE
#include "db/Handles.h"
#include "korva_module.h"

#include <QApplication>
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
        std::printf("handle open: %d\n", int(korva::db::isHandleOpen(handle)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "consumer_host: %s\n", e.what());
        return 1;
    }

    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "consumer_host: %s\n", dlerror());
        return 1;
    }
    auto dbSync = reinterpret_cast<decltype(&DBSyncSafe)>(dlsym(lib, "DBSyncSafe"));
    auto libExit = reinterpret_cast<decltype(&LibExitSafe)>(dlsym(lib, "LibExitSafe"));
    auto lastError = reinterpret_cast<decltype(&KorvaLastError)>(dlsym(lib, "KorvaLastError"));
    int rc = 0;
    if (!dbSync || !libExit || !lastError) {
        std::fputs("consumer_host: the module lacks its C face\n", stderr);
        rc = 1;
    } else {
        if (dbSync(0, handle, 0) == KORVA_OK) {
            std::puts("module bound");
        } else {
            std::fprintf(stderr, "consumer_host: %s\n", lastError());
            rc = 1;
        }
        libExit();
    }
    dlclose(lib);
    korva::db::closeHandle(handle);
    return rc;
}
