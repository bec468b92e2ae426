// The stored form definition loader on arbitrary bytes, read as a definition
// file: it either refuses with FormDefinitionError, whose message names the
// form, or gives a form that shows, runs its events and is destroyed. The
// real definitions are compiled in, so "inherits" finds the real base forms,
// and the form class has the handlers those definitions bind.
//
// The file lives in a memory file read through /proc/self/fd. A root
// "inherits" that names a file path rather than a definition is skipped: the
// loader reads whatever file it names, and definitions are our own resources.
// Forms larger than 2000 x 2000 load but are not shown (the offscreen
// backing store would take the memory, not our code).
// FUZZ_FORM_LOADER_VERBOSE=1 prints what became of each input (for seeds).

#include "controls/NumEdit.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/FormLoader.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

using namespace korva::ui;

namespace {

int g_fd = -1;
QString g_path;
const bool g_verbose = qEnvironmentVariableIsSet("FUZZ_FORM_LOADER_VERBOSE");

[[noreturn]] void fail(const char *what, const QByteArray &in, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n  in:  %s\n", what, qPrintable(detail), in.constData());
    std::abort();
}

} // namespace

// A form with the handlers of the real definitions used as seeds, and one
// handler of each kind for hand-written ones.
class TF_Fuzz : public Form
{
    Q_OBJECT
public slots:
    void Notify(QObject *) { }
    void Key(QObject *, int &, Qt::KeyboardModifiers) { }
    void KeyPress(QObject *, QChar &) { }
    void Column(QObject *, int) { }
    void Close(QObject *, int &) { }

    void B_CancelaClick(QObject *) { }
    void B_ImprimeClick(QObject *) { }
    void B_LocalizaClick(QObject *) { }
    void B_OKClick(QObject *) { }
    void B_SairClick(QObject *) { }
    void B_VisualizaClick(QObject *) { }
    void Cancela1Click(QObject *) { }
    void Copiarinformaestcnicas1Click(QObject *) { }
    void DBGrid1DblClick(QObject *) { }
    void DBGrid1TitleClick(QObject *, int) { }
    void FormCreate(QObject *) { }
    void FormDestroy(QObject *) { }
    void FormKeyPress(QObject *, QChar &) { }
    void FormShow(QObject *) { }
    void Localizar1Click(QObject *) { }
    void OK1Click(QObject *) { }
    void Pesquisar1Click(QObject *) { }
    void QueryAfterOpen(QObject *) { }
    void Sair1Click(QObject *) { }
    void SpeedButton1Click(QObject *) { }
    void Word_SearchChange(QObject *) { }
    void Word_SearchKeyDown(QObject *, int &, Qt::KeyboardModifiers) { }
    void b_arquivoClick(QObject *) { }
};

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "fuzz_form_loader";
    static char *qtArgv[] = { name, nullptr };
    new QApplication(qtArgc, qtArgv);
    auto *app = new Application;
    app->setExceptionHandler([](QObject *, const std::exception &e) {
        fail("an exception reached the application's handler", {}, QString::fromUtf8(e.what()));
    });
    new MessageSink; // message boxes answer themselves
    TNumEdit::registerComponent();

    g_fd = memfd_create("fuzz_form_loader", 0);
    if (g_fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    g_path = QStringLiteral("/proc/self/fd/%1").arg(g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString inherits
        = QJsonDocument::fromJson(input).object().value(QStringLiteral("inherits")).toString();
    if ((inherits.contains(u'/') && !inherits.startsWith(QStringLiteral(":/")))
        || inherits.endsWith(QStringLiteral(".json")))
        return 0;
    if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != qsizetype(size)) {
        std::perror("memory file");
        std::abort();
    }

    auto *form = new TF_Fuzz;
    try {
        form->loadDefinition(g_path);
    } catch (const FormDefinitionError &e) {
        if (!e.message().startsWith(QStringLiteral("Form ")))
            fail("the error does not name the form", input, e.message());
        if (g_verbose)
            std::fprintf(stderr, "refused: %s\n", e.what());
        delete form;
        return 0;
    } catch (const std::exception &e) {
        fail("the loader failed with another error than FormDefinitionError", input,
             QString::fromUtf8(e.what()));
    }

    if (qint64(form->width()) * form->height() <= 2000 * 2000) {
        form->showNonModal();
        QCoreApplication::processEvents();
        for (QObject *c : form->components())
            if (!c)
                fail("a component list holds a destroyed component", input, {});
    }
    if (g_verbose)
        std::fprintf(stderr, "loaded: %d components\n", int(form->components().size()));
    QPointer<TF_Fuzz> guard(form);
    form->release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (guard)
        fail("a released form was not destroyed", input, form->objectName());
    return 0;
}

#include "fuzz_form_loader.moc"
