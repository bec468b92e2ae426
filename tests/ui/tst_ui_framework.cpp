// Forms from stored definitions: inheritance and handler binding, errors,
// exception routing, focus exit, keys and shortcuts, messages, languages.

#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/Containers.h"
#include "ui/Editors.h"
#include "ui/Form.h"
#include "ui/FormLoader.h"
#include "ui/Language.h"
#include "ui/Localizer.h"
#include "ui/Menus.h"
#include "ui/Messages.h"

#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace korva::ui;

class TT_BaseForm : public Form
{
    Q_OBJECT
public:
    // Tests compare the whole list, so order and count matter. Loading a definition already adds
    // "create", which tests skip with mid(1) or remove with clear().
    QStringList log;
public slots:
    void FormCreate(QObject *) { log << "create"; }
    void B_VisualizaClick(QObject *) { log << "base view"; }
    void B_SairClick(QObject *) { close(); }
    // Clicks the button instead of closing directly, so whatever is bound to B_Sair's OnClick
    // decides what happens. The Escape test depends on this chain.
    void Sair1Click(QObject *) { component<SpeedButton>("B_Sair")->performClick(); }
};

// Adds the handlers that fail, abort or refuse. B_VisualizaClick hides the base slot rather than
// overriding a virtual one, so the base behaviour runs only through the qualified call.
class TT_DerivedForm : public TT_BaseForm
{
    Q_OBJECT
public:
    // Makes EdtCodigoExit throw. The entry is logged before the throw, so a test can tell a
    // refused exit from one that never ran.
    bool refuseExit = false;
public slots:
    void B_VisualizaClick(QObject *sender)
    {
        TT_BaseForm::B_VisualizaClick(sender);
        log << "derived view";
    }
    void ThrowClick(QObject *) { throw std::runtime_error("boom"); }
    void AbortClick(QObject *)
    {
        log << "abort";
        // The full qualification keeps this apart from the C library's abort(), which would end
        // the process instead of leaving the handler silently.
        korva::ui::abort();
    }
    void EdtCodigoExit(QObject *)
    {
        log << "exit";
        if (refuseExit)
            throw std::runtime_error("Código inexistente");
    }
    // The key arrives by reference, so a handler can change what the caller sees afterwards. The
    // log entry is written first and therefore holds the value as received.
    void EdtCodigoKeyDown(QObject *, int &key, Qt::KeyboardModifiers)
    {
        log << QStringLiteral("keydown %1").arg(key);
        if (key == 114)
            key = 0;
    }
    void Localizar1Click(QObject *) { log << "localizar"; }
    void Limpar1Click(QObject *) { log << "limpar"; }
    void Pesquisar1Click(QObject *) { log << "pesquisar"; }
};

// Qt Test runs the private slots in order of declaration. One Application object serves them all,
// so a test that changes its handler or the language relies on init() to restore the state.
class TstUiFramework : public QObject
{
    Q_OBJECT
    std::unique_ptr<Application> m_app;
    // One call of the application's exception handler. The text is copied out because the
    // exception object need not live past that call; the sender is a bare pointer, usable only
    // while the test's form exists.
    struct Routed
    {
        QObject *sender;
        QString text;
    };
    QList<Routed> m_routed;

    // Gives each test its own form, built from the stored definition found under the class name.
    // The caller owns it, and its log already holds "create" on return.
    std::unique_ptr<TT_DerivedForm> derived()
    {
        auto f = std::make_unique<TT_DerivedForm>();
        f->loadDefinition(QStringLiteral("TT_DerivedForm"));
        return f;
    }

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<Application>();
        // QTEST_MAIN has already created the QApplication, so the wrapper must use that one and
        // not claim ownership.
        QVERIFY(!m_app->ownsQApplication());
        QCOMPARE(Application::instance(), m_app.get());
    }
    // Qt Test calls this before each test function and again before each data row. It undoes what
    // tests leave behind: routed errors, a removed exception handler and another active language.
    void init()
    {
        m_routed.clear();
        m_app->setExceptionHandler([this](QObject *s, const std::exception &e) {
            m_routed.append({ s, QString::fromUtf8(e.what()) });
        });
        LanguageDispatcher::main()->setActiveLanguage(1);
    }

    void derivedDefinitionExtendsBase()
    {
        auto f = derived();
        QCOMPARE(f->objectName(), QStringLiteral("T_DerivedForm"));
        QCOMPARE(f->caption(), QStringLiteral("Derivado"));
        // The width comes from the derived definition while the height below is inherited, so a
        // form can override one property and keep the rest.
        QCOMPARE(f->clientWidth(), 523);
        QCOMPARE(f->clientHeight(), 210); // from the base
        QVERIFY(f->keyPreview());
        // One entry only: OnCreate runs once for the finished form, not once per definition in the
        // inheritance chain.
        QCOMPARE(f->log, QStringList { "create" });

        auto *toolBar = f->component<ToolBar>("ToolBar1");
        auto *erro = f->component<SpeedButton>("b_erro"); // names ignore case
        QCOMPARE(erro->parentWidget(), toolBar);
        auto *sair = f->component<SpeedButton>("B_Sair");
        QCOMPARE(sair->toolTip(), QStringLiteral("Fechar a tela")); // changed
        QCOMPARE(sair->caption(), QStringLiteral("&Sair")); // kept
        // isHidden() tells the button's own state. isVisible() would prove nothing here, being
        // false for every child until the form is shown.
        QVERIFY(f->component<SpeedButton>("B_Exportar")->isHidden());
        // The base menu got the derived item, next to its own.
        auto *menu = f->component<PopupMenu>("PopupMenu3");
        QCOMPARE(menu->items().size(), 2);
        QCOMPARE(f->popupMenu(), menu);
        // The component exists but is an Edit, so asking for it under another class throws instead
        // of returning null.
        QVERIFY_THROWS_EXCEPTION(FormDefinitionError, f->component<SpeedButton>("EdtCodigo"));

        // Tool-bar buttons stand in order of Left, hidden ones leave no gap.
        f->show();
        auto *view = f->component<SpeedButton>("B_Visualiza");
        auto *abortB = f->component<SpeedButton>("B_Abort");
        QVERIFY(view->x() < erro->x());
        QVERIFY(erro->x() < abortB->x());
        // B_Sair must start exactly at the right edge of B_Abort: with B_Abort at x 100 and 25
        // wide, it has to stand at 125.
        QCOMPARE(sair->x(), abortB->x() + abortB->width());
        QCOMPARE(f->component<Panel>("Panel_ToolBar")->width(), f->width());
    }

    void derivedHandlerReplacesBaseAndCanBeRebound()
    {
        auto f = derived();
        auto *view = f->component<SpeedButton>("B_Visualiza");
        view->performClick();
        // mid(1) drops the "create" entry. One click gives both lines because the derived slot
        // calls the base one first; the base slot is not called a second time on its own.
        QCOMPARE(f->log.mid(1), (QStringList { "base view", "derived view" }));

        // A guard swaps the bound handler and calls the saved one itself.
        const EventHandler saved = handler(view, "OnClick");
        // The saved handler is a value taken before the swap. Looking it up again inside the guard
        // would find the guard itself and recurse without end.
        QCOMPARE(saved.name(), QByteArray("B_VisualizaClick"));
        QCOMPARE(saved.receiver(), f.get());
        // The lambda holds f and saved by reference, so this handler may run only while this test
        // function is active.
        setHandler(view, "OnClick", EventHandler::function([&](QObject *s, EventArgs &) {
                       f->log << "guard";
                       saved.call(s);
                   }));
        f->log.clear();
        view->performClick();
        QCOMPARE(f->log, (QStringList { "guard", "base view", "derived view" }));
    }

    void definitionErrorsNameFormAndComponent_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // The head leaves the components array open. Each row that uses it supplies one component
        // and then closes the array and the object.
        const QByteArray head = R"({"class":"TT_DerivedForm","name":"F_X","components":[)";
        QTest::newRow("class")
            << head + R"({"class":"NoSuchWidget","name":"W1"}]})"
            << R"(Form "TT_DerivedForm" (F_X), component "W1": unknown class "NoSuchWidget")";
        // Rows may give only a part of the message, since the test checks with contains(). The
        // first row spells out the form's class and name as well.
        QTest::newRow("property") << head
                + R"({"class":"Edit","name":"E1","properties":{"Colour":"clRed"}}]})"
                                  << R"(component "E1": unknown property "Colour" of class "Edit")";
        QTest::newRow("handler")
            << head + R"({"class":"SpeedButton","name":"B1","events":{"OnClick":"B1Click"}}]})"
            << R"(component "B1": handler "B1Click" of event OnClick not found)";
        // ThrowClick does exist, but it takes only the sender. OnKeyDown also passes a key and
        // modifiers, so a slot with the wrong parameters counts as not found.
        QTest::newRow("handler signature")
            << head + R"({"class":"Edit","name":"E2","events":{"OnKeyDown":"ThrowClick"}}]})"
            << R"(component "E2": handler "ThrowClick" of event OnKeyDown not found)";
        QTest::newRow("event") << head
                + R"({"class":"Label","name":"L1","events":{"OnChange":"ThrowClick"}}]})"
                               << R"(component "L1": unknown event "OnChange" of class "Label")";
        // A property that refers to another component fails by the missing component's name, while
        // the message still names the component that holds the reference.
        QTest::newRow("reference")
            << head + R"({"class":"DataSource","name":"DS1","properties":{"DataSet":"Q_Nada"}}]})"
            << R"(component "DS1": component "Q_Nada" not found)";
        // An inherited component may be listed again to change it, but its class is fixed by the
        // base definition.
        QTest::newRow("class change")
            << QByteArray(R"({"class":"TT_DerivedForm","name":"F_X","inherits":"TT_BaseForm",
                  "components":[{"class":"Label","name":"B_Sair"}]})")
            << R"(component "B_Sair": class "Label" differs from the inherited "SpeedButton")";
        // An error in the form's own events has no component part: the message goes straight from
        // the form's name to the handler.
        QTest::newRow("root handler")
            << QByteArray(
                   R"({"class":"TT_DerivedForm","name":"F_X","events":{"OnShow":"FormShow"}})")
            << R"(Form "TT_DerivedForm" (F_X): handler "FormShow" of event OnShow not found)";
    }
    void definitionErrorsNameFormAndComponent()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const QJsonObject def = QJsonDocument::fromJson(json).object();
        // Malformed JSON parses to an empty object. Checking here makes a typing error in a row
        // fail at once instead of looking like a loader error.
        QVERIFY(!def.isEmpty());
        TT_DerivedForm f;
        try {
            f.loadDefinition(def);
            // QFAIL records the failure and returns from the function, so reaching this line ends
            // the row.
            QFAIL("no error");
        } catch (const FormDefinitionError &e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
    }

    void handlerExceptionsReachTheHandlerButAbortDoesNot()
    {
        auto f = derived();
        f->component<SpeedButton>("B_Erro")->performClick();
        QCOMPARE(m_routed.size(), 1);
        QCOMPARE(m_routed[0].text, QStringLiteral("boom"));
        QCOMPARE(m_routed[0].sender, f->component<SpeedButton>("B_Erro"));

        f->component<SpeedButton>("B_Abort")->performClick();
        QCOMPARE(f->log.last(), QStringLiteral("abort"));
        // The count is still 1: the abort handler did run, as its log entry shows, yet nothing was
        // routed.
        QCOMPARE(m_routed.size(), 1);

        // Unknown exceptions arrive as a generic error; the form goes on working.
        setHandler(f->component<SpeedButton>("B_Erro"), "OnClick",
                   EventHandler::function([](QObject *, EventArgs &) { throw 42; }));
        // The handler throws an int, which has no what(). The routed text is therefore only
        // required not to be empty, not to have a fixed wording.
        f->component<SpeedButton>("B_Erro")->performClick();
        QCOMPARE(m_routed.size(), 2);
        QVERIFY(!m_routed[1].text.isEmpty());
        f->component<SpeedButton>("B_Visualiza")->performClick();
        QCOMPARE(f->log.last(), QStringLiteral("derived view"));

        // Without a handler: a plain error box with the message; Abort still silent.
        m_app->setExceptionHandler({});
        // While the sink exists it records message boxes instead of opening them. Without it the
        // error box would wait for a click that never comes.
        MessageSink sink;
        setHandler(f->component<SpeedButton>("B_Erro"), "OnClick",
                   EventHandler::method(f.get(), "ThrowClick"));
        f->component<SpeedButton>("B_Erro")->performClick();
        f->component<SpeedButton>("B_Abort")->performClick();
        // Two clicks, one entry: only the click that threw "boom" led to a box.
        QCOMPARE(sink.entries().size(), 1);
        QCOMPARE(sink.entries()[0].text, QStringLiteral("boom"));
        QCOMPARE(sink.entries()[0].kind, MessageKind::Error);
    }

    void focusExitRunsOnSetActiveControlAndItsErrorStopsTheCaller()
    {
        auto f = derived();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        auto *codigo = f->component<Edit>("EdtCodigo");
        f->setActiveControl(codigo);
        QCOMPARE(f->activeControl(), codigo);
        // hasFocus() also needs the window to be active, which some test platforms don't grant.
        // focusWidget() gives the form's own focus child and covers that case.
        QVERIFY(codigo->hasFocus() || f->focusWidget() == codigo);

        f->log.clear();
        f->setActiveControl(nullptr);
        // The exit handler has run by the time setActiveControl() returns, so no event processing
        // is needed before the check.
        QCOMPARE(f->log, QStringList { "exit" });
        QCOMPARE(f->activeControl(), nullptr);

        f->setActiveControl(codigo);
        f->refuseExit = true;
        f->log.clear();
        // A direct call passes the handler's exception on to its caller, so code that moves the
        // focus before saving is stopped by a refused exit.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f->setActiveControl(nullptr));
        QCOMPARE(f->log, QStringList { "exit" });
        QCOMPARE(f->activeControl(), codigo); // the focus stayed
        QVERIFY(m_routed.isEmpty()); // the caller got it, not the handler

        // Moving on by Enter-as-Tab goes through the wrapper: the focus stays.
        f->selectNext(codigo);
        QCOMPARE(f->activeControl(), codigo);
        // The same refusal now arrives in the exception handler, because selectNext() does not let
        // it out to its caller.
        QCOMPARE(m_routed.size(), 1);
        f->refuseExit = false;
        f->selectNext(codigo);
        QCOMPARE(f->activeControl(), f->component<Edit>("EdtNome"));
    }

    void nextControlWrapsInTabOrder()
    {
        auto f = derived();
        f->show();
        auto *codigo = f->component<Edit>("EdtCodigo");
        auto *nome = f->component<Edit>("EdtNome");
        auto *memo = f->component<Memo>("MemoObs");
        QCOMPARE(f->nextControl(codigo), nome);
        QCOMPARE(f->nextControl(nome), memo);
        QCOMPARE(f->nextControl(memo), codigo); // wraps; speed buttons never take focus
        // Passing false walks backwards. From the first control that wraps to the last one.
        QCOMPARE(f->nextControl(codigo, false), memo);
    }

    void keysReachShortcutsHandlersAndNeverADefaultButton()
    {
        auto f = derived();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        auto *codigo = f->component<Edit>("EdtCodigo");
        auto *nome = f->component<Edit>("EdtNome");
        f->setActiveControl(codigo);
        f->log.clear();

        // Return in a plain edit: no tool-bar click, no closing.
        QTest::keyClick(codigo, Qt::Key_Return);
        QVERIFY(f->isVisible());
        // The handler receives 13, not the value of Qt::Key_Return, so handlers compare against
        // virtual key codes. The single entry also shows that no button was clicked.
        QCOMPARE(f->log, QStringList { "keydown 13" });

        // F3: the form's menu item first; the control's key handler never sees it.
        f->log.clear();
        QTest::keyClick(codigo, Qt::Key_F3);
        // A "keydown" entry here would mean that the shortcut was tried only after the control's
        // handler.
        QCOMPARE(f->log, QStringList { "pesquisar" });

        // The control's own pop-up menu wins over the form's (Enter), Ctrl+L too.
        f->setActiveControl(nome);
        // Moving the focus from EdtCodigo to EdtNome runs the exit handler, so the log is cleared
        // after the move, not before it.
        f->log.clear();
        QTest::keyClick(nome, Qt::Key_Return);
        QTest::keyClick(nome, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(f->log, (QStringList { "localizar", "limpar" }));

        // Esc: the form's menu item clicks B_Sair, which closes the form.
        QTest::keyClick(nome, Qt::Key_Escape);
        // The whole chain has to work: Escape triggers Sair1Click, that clicks B_Sair, and
        // B_SairClick calls close().
        QVERIFY(!f->isVisible());
    }

    void formSeesKeysFirstForEnterAsTab()
    {
        auto f = derived();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        auto *codigo = f->component<Edit>("EdtCodigo");
        auto *memo = f->component<Memo>("MemoObs");
        TT_DerivedForm *form = f.get();
        // The lambda copies the raw pointer, as the unique_ptr cannot be copied. The form holds
        // this handler, so the pointer must not own the form.
        setHandler(form, "OnKeyPress", EventHandler::function([form](QObject *, EventArgs &a) {
                       // A memo is left out so that Return still starts a new line there; any
                       // other character passes unchanged.
                       if (a.keyChar != QChar(13) || qobject_cast<Memo *>(form->activeControl()))
                           return;
                       // A null character tells the form that the key is used up, so the edit does
                       // not process Return as well.
                       a.keyChar = QChar();
                       form->selectNext(form->activeControl());
                   }));
        f->setActiveControl(codigo);
        f->log.clear();
        QTest::keyClick(codigo, Qt::Key_Return);
        // The "exit" entry comes from selectNext() leaving EdtCodigo, which happens in the
        // key-press step that follows key-down.
        QCOMPARE(f->log, (QStringList { "keydown 13", "exit" })); // key-down first, then the move
        QCOMPARE(f->activeControl(), f->component<Edit>("EdtNome"));

        f->setActiveControl(memo);
        QTest::keyClicks(memo, QStringLiteral("a"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("b"));
        // The line break between the letters shows that Return reached the memo although the
        // form's handler saw it first.
        QCOMPARE(memo->toPlainText(), QStringLiteral("a\nb"));
        QCOMPARE(f->activeControl(), memo);

        // A handler may replace the character the control receives.
        setHandler(codigo, "OnKeyPress", EventHandler::function([](QObject *, EventArgs &a) {
                       // The form's handler sees "a" first and ignores it, as it is not 13. The
                       // control's handler then turns it into "A", and that is what the edit
                       // inserts.
                       a.keyChar = a.keyChar.toUpper();
                   }));
        f->setActiveControl(codigo);
        QTest::keyClicks(codigo, QStringLiteral("ab"));
        QCOMPARE(codigo->text(), QStringLiteral("AB"));

        // Mouse clicks and key releases reach controls without signals of their own.
        int clicks = 0, keyUps = 0;
        setHandler(codigo, "OnClick",
                   EventHandler::function([&](QObject *, EventArgs &) { ++clicks; }));
        setHandler(codigo, "OnKeyUp", EventHandler::function([&](QObject *, EventArgs &a) {
                       // Adds 1 only when the released key is F5; releases of other keys add 0.
                       keyUps += a.key == vk::F5;
                   }));
        QTest::mouseClick(codigo, Qt::LeftButton);
        QTest::keyClick(codigo, Qt::Key_F5);
        QCOMPARE(clicks, 1);
        QCOMPARE(keyUps, 1);
    }

    void escapeWithoutBindingKeepsTheFormOpen()
    {
        // The base's menu without its Esc item: nothing closes the form.
        const QJsonObject def = QJsonDocument::fromJson(R"({"class":"TT_BaseForm",
            "name":"F_Plain","inherits":"TT_BaseForm",
            "components":[{"name":"Sair1","properties":{"ShortCut":""}},
                          {"class":"Edit","name":"E1"}]})")
                                    .object();
        // The base class is used directly: the definition inherits the stored TT_BaseForm under
        // another form name and clears the shortcut of the one item that would close it.
        TT_BaseForm f;
        f.loadDefinition(def);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto *e = f.component<Edit>("E1");
        f.setActiveControl(e);
        QTest::keyClick(e, Qt::Key_Escape);
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(f.isVisible());
        // Neither key ran a handler, so the entry from loading is still alone.
        QCOMPARE(f.log, QStringList { "create" });
    }

    void modalShowRunsItsOwnLoopAndShowErrorsReachTheCaller()
    {
        auto f = derived();
        // The timer must be set before showModal(), which does not return until the loop ends. It
        // fires inside that loop, and with the form as context it is dropped if the form is
        // destroyed.
        QTimer::singleShot(0, f.get(), [&] { f->setModalResult(Form::mrOk); });
        QCOMPARE(f->showModal(), int(Form::mrOk));
        QVERIFY(!f->isVisible());

        QTimer::singleShot(0, f.get(), [&] { f->close(); });
        // Closing the window without setting a result counts as Cancel. The mrOk of the first run
        // must not carry over into this one.
        QCOMPARE(f->showModal(), int(Form::mrCancel));

        setHandler(f.get(), "OnShow", EventHandler::method(f.get(), "ThrowClick"));
        // An error while showing ends the modal call and reaches its caller. The form must not
        // stay on screen, and the exception handler gets nothing.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f->showModal());
        QVERIFY(!f->isVisible());
        QVERIFY(m_routed.isEmpty());
    }

    void messageSinkRecordsAndAnswers()
    {
        MessageSink sink;
        QCOMPARE(messageBox(QStringLiteral("Período não informado corretamente!")),
                 MessageResult::Ok);
        // A queued answer is used up by the next box. "Continuar?" therefore gets No, while
        // "Outra?" finds the queue empty and gets Yes, the default for a Yes/No box.
        sink.queueAnswers({ MessageResult::No });
        QCOMPARE(
            messageBox(QStringLiteral("Continuar?"), MessageKind::Question, MessageButtons::YesNo),
            MessageResult::No);
        QCOMPARE(messageBox(QStringLiteral("Outra?"), MessageKind::Question, MessageButtons::YesNo),
                 MessageResult::Yes);
        QCOMPARE(sink.texts(),
                 (QStringList { "Período não informado corretamente!", "Continuar?", "Outra?" }));
        QCOMPARE(sink.entries()[0].kind, MessageKind::Information);
        QCOMPARE(sink.entries()[0].buttons, MessageButtons::Ok);
        // Titles come from the loaded translation tables; this program's
        // table has no "Information", so the key's own words stand.
        QCOMPARE(sink.entries()[0].title, QStringLiteral("Information"));
        QCOMPARE(sink.entries()[1].buttons, MessageButtons::YesNo);
        auto f = derived(); // its table carries "Yes"
        // The language is passed in, so the Spanish caption comes back although language 1 is
        // active.
        QCOMPARE(buttonCaption(MessageResult::Yes, 2), QStringLiteral("&Sí"));
        QCOMPARE(buttonCaption(MessageResult::Yes, 1), QStringLiteral("&Yes"));
    }

    // Runtime error texts read in the module's language; their variable
    // parts stay, names of internal objects go, unknown texts pass unchanged.
    void runtimeErrorsReadInTheModuleLanguage_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("texts"); // Portuguese, Spanish, English
        // The quoted name disappears in English too, so even that language needs a rewrite and not
        // a plain pass-through.
        QTest::newRow("lost database")
            << QStringLiteral("The database connection of \"Data_Base\" was lost.")
            << QStringList { "A conexão com o banco de dados foi perdida.",
                             "Se perdió la conexión con la base de datos.",
                             "The connection to the database was lost." };
        // The detail holds a line break and a "%2" on purpose. Both must come through untouched:
        // the match has to span lines, and inserted text must not be read as a placeholder.
        QTest::newRow("lost server with detail")
            << QStringLiteral("The connection to the database server was lost: server closed\nthe "
                              "connection %2")
            << QStringList { "A conexão com o servidor de banco de dados foi perdida: server "
                             "closed\nthe connection %2",
                             "Se perdió la conexión con el servidor de base de datos: server "
                             "closed\nthe connection %2",
                             "The connection to the database server was lost: server closed\nthe "
                             "connection %2" };
        QTest::newRow("no printer")
            << QStringLiteral("No printer is installed.")
            << QStringList { "Nenhuma impressora está instalada.",
                             "No hay ninguna impresora instalada.", "No printer is installed." };
        QTest::newRow("file") << QStringLiteral("The file \"/tmp/a b.pdf\" cannot be written.")
                              << QStringList { "O arquivo \"/tmp/a b.pdf\" não pode ser gravado.",
                                               "No se puede guardar el archivo \"/tmp/a b.pdf\".",
                                               "The file \"/tmp/a b.pdf\" cannot be written." };
        QTest::newRow("unknown") << QStringLiteral("ORA-00942: table or view does not exist")
                                 << QStringList { "ORA-00942: table or view does not exist",
                                                  "ORA-00942: table or view does not exist",
                                                  "ORA-00942: table or view does not exist" };
        // Only a text that matches from its start is translated; a known sentence behind a prefix
        // stays as it is.
        QTest::newRow("known text inside another")
            << QStringLiteral("Erro: No printer is installed.")
            << QStringList { "Erro: No printer is installed.", "Erro: No printer is installed.",
                             "Erro: No printer is installed." };
    }
    void runtimeErrorsReadInTheModuleLanguage()
    {
        QFETCH(QString, raw);
        QFETCH(QStringList, texts);
        // Languages count from 1 and the list from 0, so language 2 is compared with texts.at(1).
        for (int language = 1; language <= 3; ++language)
            QCOMPARE(userMessage(raw, language), texts.at(language - 1));
        // The plain box (no handler) shows the active language's text.
        MessageSink sink;
        // showPlainError() takes no language, so the active one has to be switched to Spanish for
        // this call.
        LanguageDispatcher::main()->setActiveLanguage(2);
        showPlainError(std::runtime_error(raw.toStdString()));
        // Switched back before the comparisons, because a failing QCOMPARE returns at once and
        // would skip it.
        LanguageDispatcher::main()->setActiveLanguage(1);
        QCOMPARE(sink.texts(), QStringList { texts.at(1) });
        QCOMPARE(sink.entries().first().kind, MessageKind::Error);
    }

    // Qt's own texts (standard buttons of its dialogs) follow the module's
    // language; the translations go with the dispatcher.
    void qtTextsFollowTheLanguage()
    {
        // Builds a new box for each call, so its button text is fetched under the language active
        // at that moment. The mnemonic mark is removed because it can differ between languages and
        // platforms.
        auto saveText = [] {
            QDialogButtonBox box(QDialogButtonBox::Save);
            return box.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&'));
        };
        LanguageDispatcher::main()->setActiveLanguage(1);
        QCOMPARE(saveText(), QStringLiteral("Salvar"));
        LanguageDispatcher::main()->setActiveLanguage(2);
        QCOMPARE(saveText(), QStringLiteral("Guardar"));
        LanguageDispatcher::main()->setActiveLanguage(3);
        QCOMPARE(saveText(), QStringLiteral("Save"));
        LanguageDispatcher::main()->setActiveLanguage(1);
        {
            LanguageDispatcher own;
            LanguageDispatcher *previous = LanguageDispatcher::main();
            LanguageDispatcher::setMain(&own);
            own.setActiveLanguage(3);
            QCOMPARE(saveText(), QStringLiteral("Save")); // one set of translations at a time
            // The local dispatcher is about to be destroyed, so the previous one must be main
            // again before this block ends.
            LanguageDispatcher::setMain(previous);
        }
        // Nobody set the language again: making the previous dispatcher main is enough to bring
        // its Portuguese texts back.
        QCOMPARE(saveText(), QStringLiteral("Salvar"));
    }

    // A form in its modal loop refuses a second modal run (its loop would
    // stack over the running one and outlive the window); the first run
    // still ends normally.
    void secondModalRunOfTheSameFormIsRefused()
    {
        auto f = derived();
        bool refused = false;
        QTimer::singleShot(0, f.get(), [&] {
            // Caught inside the timer callback, since an exception must not travel through Qt's
            // event loop.
            try {
                f->showModal();
            } catch (const std::logic_error &) {
                refused = true;
            }
            // Runs whether or not the second call was refused; without it the outer showModal()
            // would never return.
            f->setModalResult(Form::mrOk);
        });
        QCOMPARE(f->showModal(), int(Form::mrOk));
        QVERIFY(refused);
        QVERIFY(!f->isVisible());
        QVERIFY(!f->isModalRunning());
    }

    // Deleted windows leave no entry behind in the application object.
    void adoptedWindowsThatAreGoneLeaveNoEntry()
    {
        // Windows from earlier tests may still be counted, so the check is relative to this
        // number.
        const qsizetype before = m_app->adoptedEntryCount();
        for (int i = 0; i < 50; ++i) {
            auto *w = new QWidget;
            m_app->adopt(w);
            delete w;
        }
        QPointer<QWidget> kept = new QWidget;
        m_app->adopt(kept);
        // With 3 entries before, at most 4 are allowed now; leftovers from the 50 deleted widgets
        // would give 54. An upper bound is used because old entries may be dropped along the way.
        QVERIFY(m_app->adoptedEntryCount() <= before + 1);
        delete kept;
    }

    void realMessageBoxUsesTranslatedButtons()
    {
        // An active sink would record the box and answer it, and no real window would open.
        QVERIFY(!MessageSink::active());
        QStringList captions;
        // messageBox() blocks in its own event loop, so the timer is set first and fires while the
        // box is open.
        QTimer::singleShot(50, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // All captions are collected before the click, because the click closes the box.
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("&No"))
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        const MessageResult r
            = messageBox(QStringLiteral("Confirma?"), MessageKind::Question, MessageButtons::YesNo);
        QCOMPARE(r, MessageResult::No);
        // The order of the buttons depends on the platform's style, so the captions are sorted
        // before comparing.
        captions.sort();
        QCOMPARE(captions, (QStringList { "&No", "&Yes" }));
    }

    void languageSwitchChangesOpenForms()
    {
        auto f = derived();
        f->show();
        auto *view = f->component<SpeedButton>("B_Visualiza");
        LanguageDispatcher::main()->setActiveLanguage(3);
        QCOMPARE(view->caption(), QStringLiteral("&View"));
        QCOMPARE(view->toolTip(), QStringLiteral("View the report on video"));
        QCOMPARE(f->component<SpeedButton>("B_Sair")->caption(), QStringLiteral("E&xit"));
        QCOMPARE(f->caption(), QStringLiteral("Report"));
        // Texts fetched from code through the Translation component follow the active language
        // just as captions do.
        QCOMPARE(f->component<Translation>("siLang_T_BaseForm")->string("Yes"),
                 QStringLiteral("&Yes"));

        // A form created while English is active starts in English.
        auto g = derived();
        QCOMPARE(g->component<SpeedButton>("B_Visualiza")->caption(), QStringLiteral("&View"));

        LanguageDispatcher::main()->setActiveLanguage(2);
        // The second form was created in the meantime; the first one must still follow the switch.
        QCOMPARE(view->caption(), QStringLiteral("&Ver"));
        QCOMPARE(f->component<Translation>("siLang_T_BaseForm")->string("Yes"),
                 QStringLiteral("&Sí"));
        LanguageDispatcher::main()->setActiveLanguage(1);
        QCOMPARE(view->caption(), QStringLiteral("&Visualiza"));
        QCOMPARE(view->toolTip(), QStringLiteral("Exibir o relatório em vídeo"));
        // Out-of-range numbers are refused.
        LanguageDispatcher::main()->setActiveLanguage(4);
        // The refused number leaves the earlier choice in place instead of falling to the nearest
        // valid language.
        QCOMPARE(LanguageDispatcher::main()->activeLanguage(), 1);
    }

    void localizerLanguageIndexAndErrors()
    {
        QTemporaryDir dir;
        const QString one = dir.filePath(QStringLiteral("one.ini"));
        {
            QFile f(one);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The doubled backslash writes a backslash and an "n" into the file as two characters.
            // The localizer turns them into a real line break, as the check of "Multi" shows. The
            // block closes the file before it is loaded.
            f.write("; grid texts\n[Portuguese]\nGridNoDataText=<Sem dados>\n"
                    "Multi=a\\nb\n");
        }
        Localizer &l = Localizer::instance();
        l.loadFromFile(one);
        l.setLanguageIndex(1);
        l.setActive(true);
        // The file has a single section, so index 1 does not exist and 0 is used.
        QCOMPARE(l.languageIndex(), 0);
        QCOMPARE(l.text(QStringLiteral("GridNoDataText"), QStringLiteral("x")),
                 QStringLiteral("<Sem dados>"));
        QCOMPARE(l.text(QStringLiteral("Multi"), {}), QStringLiteral("a\nb"));
        QCOMPARE(l.text(QStringLiteral("Missing"), QStringLiteral("fallback")),
                 QStringLiteral("fallback"));

        const QString two = dir.filePath(QStringLiteral("two.ini"));
        {
            QFile f(two);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Portuguese]\nGridNoDataText=<Sem dados>\n[Espanol]\nGridNoDataText=<Sin "
                    "datos>\n");
        }
        // Loading replaces the earlier texts. With two sections index 1 is now valid and picks the
        // second, so the Spanish text is found.
        l.loadFromFile(two);
        l.setLanguageIndex(1);
        l.setActive(true);
        QCOMPARE(l.text(QStringLiteral("GridNoDataText"), {}), QStringLiteral("<Sin datos>"));

        // A path that exists but cannot be read: an error, and the localizer is off.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, l.loadFromFile(dir.path()));
        QVERIFY(!l.isActive());
        // After a failed load the caller's own default comes back, not the text from the file
        // loaded before.
        QCOMPARE(l.text(QStringLiteral("GridNoDataText"), QStringLiteral("own")),
                 QStringLiteral("own"));
        // The file's place: none until the application names the file, then
        // that name in the host program's folder.
        QVERIFY(Localizer::defaultFilePath().isEmpty());
        Localizer::setFileName(QStringLiteral("texts.ini"));
        QCOMPARE(
            Localizer::defaultFilePath(),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("texts.ini")));
        // The localizer and its file name are shared by the whole process, so both are reset for
        // whatever runs later.
        Localizer::setFileName(QString());
        l.clear();
    }
};

// Creates the QApplication before the test object, so Application finds it in initTestCase(). The
// .moc include below is needed because the Q_OBJECT classes are defined in a source file.
QTEST_MAIN(TstUiFramework)
#include "tst_ui_framework.moc"
