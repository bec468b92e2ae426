/*
 * Opens the report module with dlopen, keeps its C entry points as function pointers and forwards
 * the host's calls to them. A non-null m_lib marks the loaded state that requireLoaded checks
 * before each forwarded call. m_exited records that LibExit has run since load, so unload does not
 * run it a second time.
 */
#include "ModuleLoader.h"

#include "db/Handles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace korva::host {

// The module lies beside the korva_runtime this program runs with: build/lib
// in the build tree, the library folder of an installed tree wherever it is
// (lib/<multiarch> included).
QString defaultModulePath()
{
    // dladdr tells which shared object holds openHandle, and the module is looked for in that
    // folder. If it cannot tell, ../lib beside the program is used.
    Dl_info info {};
    if (dladdr(reinterpret_cast<void *>(&korva::db::openHandle), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname))
            .dir()
            .filePath(QStringLiteral(KORVA_MODULE_FILE));
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../lib/" KORVA_MODULE_FILE));
}

ModuleLoader::~ModuleLoader()
{
    // An exception leaving a destructor would end the program, so one from LibExit is dropped
    // here.
    try {
        unload();
    } catch (...) { }
}

void ModuleLoader::load(const QString &path)
{
    // While a module is loaded, another load does nothing, even with a different path.
    if (m_lib)
        return;
    const QString file = path.isEmpty() ? defaultModulePath() : path;
    void *lib = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        throw ModuleLoadError(dlerror());
    // A missing export closes the library here because m_lib is still null and unload would not
    // release it.
    auto resolve = [lib](const char *name) {
        void *sym = dlsym(lib, name);
        if (!sym) {
            dlclose(lib);
            throw ModuleLoadError(std::string("The module does not export ") + name);
        }
        return sym;
    };
    m_dbSync = reinterpret_cast<decltype(m_dbSync)>(resolve("DBSync"));
    m_report = reinterpret_cast<decltype(m_report)>(resolve("Ex_F_RRelacaoProdutosRecepcionados"));
    m_libExit = reinterpret_cast<decltype(m_libExit)>(resolve("LibExit"));
    m_batch = reinterpret_cast<decltype(m_batch)>(resolve("KorvaReceivedProductsBatch"));
    m_lib = lib;
    m_exited = false;
}

void ModuleLoader::requireLoaded() const
{
    if (!m_lib)
        throw ModuleLoadError("The report module is not loaded.");
}

void ModuleLoader::dbSync(quint64 handle, int32_t first, int32_t third)
{
    requireLoaded();
    m_dbSync(first, handle, third);
}

void ModuleLoader::showReport(int32_t modal, int32_t first)
{
    requireLoaded();
    m_report(first, modal);
}

int32_t ModuleLoader::batch(const BatchRequest &r, QString &message)
{
    requireLoaded();
    auto orNull = [](const QByteArray &s) { return s.isEmpty() ? nullptr : s.constData(); };
    // Named locals keep the bytes alive while the module holds raw pointers into them.
    const QByteArray from = r.from.toUtf8(), to = r.to.toUtf8(), kind = r.kind.toUtf8();
    const QByteArray pdf = r.pdfFile.toUtf8(), xlsx = r.xlsxFile.toUtf8();
    char text[4096] = { 0 };
    const int32_t rc = m_batch(r.company, from.constData(), to.constData(), kind.constData(),
                               r.reception, orNull(pdf), orNull(xlsx), text, sizeof text);
    message = QString::fromUtf8(text);
    return rc;
}

void ModuleLoader::libExit()
{
    requireLoaded();
    m_libExit();
    m_exited = true;
}

int ModuleLoader::unload()
{
    if (!m_lib)
        return 0;
    // Clearing m_lib first makes a later unload, such as the destructor's after a throw, return 0
    // instead of calling LibExit again.
    void *lib = m_lib;
    m_lib = nullptr;
    try {
        if (!m_exited)
            m_libExit();
    } catch (...) {
        dlclose(lib);
        throw;
    }
    return dlclose(lib);
}

void *ModuleLoader::symbol(const char *name) const
{
    return m_lib ? dlsym(m_lib, name) : nullptr;
}

} // namespace korva::host
