// The system's names reach the runtime from the module: the runtime alone
// knows none of them, the loaded module hands them over, and the runtime's
// copies stay readable after the module is unloaded.
#include "db/SqlTranslator.h"
#include "sheet/QueryExport.h"
#include "ui/Localizer.h"

#include <QtTest>
#include <dlfcn.h>

using namespace korva;

namespace {

struct Name
{
    const char *what;
    QString (*read)();
    QString neutral; // the runtime alone
    QString system; // after the module's load
};

QString translatedCompanyCall()
{
    const auto out = db::translateOracleToPostgres(
        QStringLiteral("select KORVA.PKG_KORVA.GET_EMPRESA e from dual"));
    return out.size() == 1 ? out.first().text : QString();
}

QString translationFile()
{
    return QFileInfo(ui::Localizer::defaultFilePath()).fileName();
}

QString fallbackSheetName()
{
    return sheet::sheetNameFor(QStringLiteral("[]"));
}

const Name kNames[] = {
    { "translator packages and routines", &translatedCompanyCall,
      QStringLiteral("select KORVA.PKG_KORVA.GET_EMPRESA e from dual"),
      QStringLiteral("select pkg_korva.get_empresa() e from dual") },
    { "translation file", &translationFile, QString(), QStringLiteral("traducaodevexpress.ini") },
    { "default sheet name", &fallbackSheetName, QStringLiteral("Sheet1"),
      QStringLiteral("Relatório") },
};

} // namespace

class TestRuntimeNames : public QObject
{
    Q_OBJECT
private slots:
    void handedOverAtLoadAndKeptAfterUnload()
    {
        for (const Name &n : kNames)
            QVERIFY2(n.read() == n.neutral, n.what);

        const QString path
            = qEnvironmentVariable("KORVA_BINARY_DIR") + QStringLiteral("/lib/libkorva_module.so");
        void *lib = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(lib, dlerror());
        for (const Name &n : kNames)
            QVERIFY2(n.read() == n.system, n.what);

        auto libExit = reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"));
        QVERIFY(libExit);
        libExit();
        QCOMPARE(dlclose(lib), 0);
        // The module's texts are gone with it; the runtime reads its own copies.
        for (const Name &n : kNames)
            QVERIFY2(n.read() == n.system, n.what);
    }
};

QTEST_MAIN(TestRuntimeNames)
#include "tst_runtime_names.moc"
