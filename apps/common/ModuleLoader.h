#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace korva::host {

// The module file the programs load by default: the library folder of the
// build or installation, found from the running program's folder.
QString defaultModulePath();

// dlopen, a missing export or a call on a module that is not loaded.
class ModuleLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The report module as a host sees it: a shared library with C entry points
// (the first three integer arguments travel in registers). The exports
// throw what the module throws; LibExit runs before the library is
// unloaded, also from the destructor.
class ModuleLoader
{
public:
    // A batch report request (dates as "dd/mm/yyyy").
    struct BatchRequest
    {
        int32_t company = 0;
        QString from;
        QString to;
        QString kind = QStringLiteral("T");
        double reception = 0;
        QString pdfFile; // empty: none
        QString xlsxFile; // empty: none
    };

    ModuleLoader() = default;
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader &) = delete;
    ModuleLoader &operator=(const ModuleLoader &) = delete;

    // dlopen (an empty path: defaultModulePath()) and resolve the exports.
    // Throws ModuleLoadError with dlerror's text or the missing export.
    void load(const QString &path = {});
    bool isLoaded() const { return m_lib != nullptr; }

    // DBSync(first, handle, third): the outer arguments are ignored by the module.
    void dbSync(quint64 handle, int32_t first = 0, int32_t third = 0);
    // Ex_F_RRelacaoProdutosRecepcionados(first, modal): only the low byte of
    // modal counts.
    void showReport(int32_t modal, int32_t first = 0);
    // KorvaReceivedProductsBatch: 0 done, 1 failure, 2 bad arguments, 3 no
    // data; message receives the reason.
    int32_t batch(const BatchRequest &request, QString &message);
    // LibExit; the library stays loaded.
    void libExit();
    // LibExit (unless it has run since load), then dlclose. Returns
    // dlclose's result (0 when unloaded, also when nothing was loaded).
    int unload();

    // Another export of the loaded module, or null.
    void *symbol(const char *name) const;

private:
    void requireLoaded() const;

    void *m_lib = nullptr;
    bool m_exited = false;
    void (*m_dbSync)(int32_t, quint64, int32_t) = nullptr;
    void (*m_report)(int32_t, int32_t) = nullptr;
    void (*m_libExit)() = nullptr;
    int32_t (*m_batch)(int32_t, const char *, const char *, const char *, double, const char *,
                       const char *, char *, int32_t)
        = nullptr;
};

} // namespace korva::host
