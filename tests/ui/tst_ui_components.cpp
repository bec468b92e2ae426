// Components used from definitions: date editor, radio group, combo boxes,
// labels, window borders, dialogs with test hooks, key codes.

#include "ui/Buttons.h"
#include "ui/Containers.h"
#include "ui/Control.h"
#include "ui/Dialogs.h"
#include "ui/Display.h"
#include "ui/Editors.h"
#include "ui/Events.h"
#include "ui/Form.h"
#include "ui/Menus.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFontInfo>
#include <QJsonDocument>
#include <QTest>
#include <QToolButton>

using namespace korva::ui;

// Exercises the ui components the way an application form does: a JSON definition is loaded into a
// TT_Editors form, the components are fetched by name, and keys, clicks or property changes are
// followed by checks on state and geometry. The definitions' events entries name the form's two
// slots, which append to log, so a test can see which handlers ran and in what order. Tests build
// their own widgets and share nothing but the static dialog hooks, which the dialog test clears
// again. Tests that depend on keyboard focus first wait until their window is active.
class TT_Editors : public Form
{
    Q_OBJECT
public:
    QStringList log;
public slots:
    // The definitions refer to these slots by name in text, so renaming one means changing the
    // JSON too; the compiler will not notice.
    void TipoClick(QObject *) { log << "click"; }
    void TipoChange(QObject *) { log << "change"; }
};

static QJsonObject definition(const char *json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // A typing mistake in a test's JSON stops the whole run with the parser's message, instead of
    // giving an empty object and puzzling failures later.
    if (err.error != QJsonParseError::NoError)
        qFatal("bad test definition: %s", qPrintable(err.errorString()));
    return doc.object();
}

// The width the label's text needs in the label's own font.
static int textWidth(const QLabel *l)
{
    return l->fontMetrics().horizontalAdvance(l->text());
}

// A slot whose name ends in _data supplies the rows for the test it is named after; the other
// slots run once.
class TstUiComponents : public QObject
{
    Q_OBJECT
private slots:
    void dateEditValidation_data()
    {
        // The digits are typed without separators, since the edit mask supplies the slashes. Rows
        // that are not valid expect a null QDate, so date() must not hand back a corrected or
        // half-read day: 29022026 is refused because 2026 is no leap year, while 29022024 passes.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDate>("date");
        QTest::newRow("good") << "15022026" << true << QDate(2026, 2, 15);
        QTest::newRow("leap day") << "29022024" << true << QDate(2024, 2, 29);
        QTest::newRow("31 February") << "31022026" << false << QDate();
        QTest::newRow("29 February, no leap") << "29022026" << false << QDate();
        QTest::newRow("month 13") << "01132026" << false << QDate();
        QTest::newRow("partial") << "1502" << false << QDate();
        QTest::newRow("empty") << "" << false << QDate();
    }
    void dateEditValidation()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QDate, date);
        DateEdit e;
        e.show();
        e.setFocus();
        // The caret goes to the first mask position, so the typed digits fill day, month and year
        // from the left.
        e.home(false);
        QTest::keyClicks(&e, typed);
        QCOMPARE(e.validateEdit(), valid);
        QCOMPARE(e.date(), date);
        if (valid)
            QCOMPARE(e.text(), date.toString(QStringLiteral("dd/MM/yyyy")));
    }

    void dateEditValues()
    {
        DateEdit e;
        // 1 January 2026 is day 46023; January's 31 and February's 28 days add 59, which gives
        // 46082 for 1 March.
        e.setDate(QDate(2026, 3, 1));
        QCOMPARE(e.text(), QStringLiteral("01/03/2026"));
        QCOMPARE(e.dateValue(), 46082.0); // day count from 30/12/1899
        // 46083 is one day after 1 March, and .75 would be 18:00 on that day; the result must not
        // round up to 3 March.
        e.setDateValue(46083.75); // the time part is dropped
        QCOMPARE(e.date(), QDate(2026, 3, 2));
        // A null date empties the field, and an empty field counts as not valid, just as the
        // "empty" row above expects.
        e.setDate(QDate());
        QVERIFY(e.isEmpty());
        QVERIFY(!e.validateEdit());
        // Letters cannot be typed into the mask.
        e.setFocus();
        e.home(false);
        QTest::keyClicks(&e, QStringLiteral("ab"));
        QVERIFY(e.isEmpty());
    }

    void radioGroupFromDefinition()
    {
        // The items carry a caption to show and a separate value to store. QJsonObject keeps its
        // keys sorted, so ItemIndex is met before Items when the properties are walked; the group
        // must still end up with index 2 chosen.
        const QJsonObject def = QJsonDocument::fromJson(R"({"class":"TT_Editors","name":"F_E",
            "components":[
              {"class":"RadioGroup","name":"cxRadioGroup1","properties":{
                 "Caption":"Tipo Recepção","ItemIndex":2,
                 "Items":[{"Caption":"Transferência de Produtos","Value":"E"},
                          {"Caption":"Compra de Produtos","Value":"C"},
                          {"Caption":"Todos","Value":"T"}]},
               "events":{"OnClick":"TipoClick"}},
              {"class":"ComboBox","name":"ComboBox2","properties":{"Style":"csDropDownList",
                 "Items":["Iniciado","Finalizado","Contendo"],"ItemIndex":2}},
              {"class":"ComboBox","name":"ComboLivre","properties":{"Style":"csDropDown",
                 "Text":"livre"}},
              {"class":"Label","name":"Label1","properties":{"Caption":"&Empresa"}}
            ]})")
                                    .object();
        TT_Editors f;
        f.loadDefinition(def);
        auto *g = f.component<RadioGroup>("cxRadioGroup1");
        QCOMPARE(g->count(), 3);
        QCOMPARE(g->itemIndex(), 2); // set after the items whatever the key order
        QCOMPARE(g->value(), QVariant(QStringLiteral("T")));
        QCOMPARE(g->itemValue(1), QVariant(QStringLiteral("C")));
        // An index past the last item gives an invalid QVariant rather than another item's value.
        QVERIFY(!g->itemValue(7).isValid());
        QTest::mouseClick(g->button(0), Qt::LeftButton);
        QCOMPARE(g->itemIndex(), 0);
        QVERIFY(g->button(0)->isChecked());
        QVERIFY(!g->button(2)->isChecked());
        // The definition binds OnClick alone, so the click leaves one entry. Loading the
        // definition with ItemIndex 2 must not have logged a click either.
        QCOMPARE(f.log, QStringList { "click" });
        // Index -1 means no choice, and the value is then null.
        g->setItemIndex(-1);
        QVERIFY(g->value().isNull());

        auto *ops = f.component<ComboBox>("ComboBox2");
        // csDropDownList limits the box to its entries, whereas csDropDown below allows free text
        // such as "livre", which is in no list.
        QVERIFY(!ops->isEditable());
        QCOMPARE(ops->text(), QStringLiteral("Contendo"));
        ops->setText(QStringLiteral("nada")); // list only: no such entry, no choice
        QCOMPARE(ops->currentIndex(), -1);
        auto *free = f.component<ComboBox>("ComboLivre");
        QVERIFY(free->isEditable());
        QCOMPARE(free->text(), QStringLiteral("livre"));
        // text() is what is shown, without the accelerator mark; caption() gives back what was
        // set, so the two differ here.
        QCOMPARE(f.component<Label>("Label1")->text(), QStringLiteral("Empresa"));
        QCOMPARE(f.component<Label>("Label1")->caption(), QStringLiteral("&Empresa"));
    }

    void labelsSizeThemselves()
    {
        TT_Editors f;
        // Three sizing cases: LblRecepcao has no size of its own and takes it from the caption,
        // Direita has a designed box wider than its right-aligned text, and Fixo turns AutoSize
        // off.
        f.loadDefinition(definition(R"({"class":"TT_Editors","name":"F_L",
            "properties":{"ClientWidth":400,"ClientHeight":200,
                          "Font":{"Name":"MS Sans Serif","Size":8}},
            "components":[
              {"class":"Label","name":"LblRecepcao","properties":{"Left":104,"Top":160,
                 "Caption":"<Todos>","Font":{"Name":"MS Sans Serif","Size":8,"Bold":true}}},
              {"class":"Label","name":"Direita","properties":{"Left":100,"Top":10,"Width":200,
                 "Height":30,"Alignment":"taRightJustify","Caption":"Total"}},
              {"class":"Label","name":"Fixo","properties":{"Left":10,"Top":40,"Width":30,
                 "Height":30,"AutoSize":false,"Caption":"Um texto longo"}}
            ]})"));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto *name = f.component<Label>("LblRecepcao");
        QCOMPARE(name->pos(), QPoint(104, 160));
        QVERIFY(name->width() >= textWidth(name));
        QVERIFY(name->height() >= name->fontMetrics().height());
        QVERIFY(name->alignment() & Qt::AlignTop);
        // The caption grows at run time: so does the box.
        name->setCaption(QStringLiteral("FRIGORÍFICO BOM GADO LTDA"));
        QVERIFY2(name->width() >= textWidth(name),
                 qPrintable(QStringLiteral("%1 < %2").arg(name->width()).arg(textWidth(name))));
        QCOMPARE(name->pos(), QPoint(104, 160));
        // The box must also grow again after it was emptied, not just from one text to a longer
        // one.
        name->setCaption(QString());
        name->setCaption(QStringLiteral("< Todos >"));
        QVERIFY(name->width() >= textWidth(name));

        auto *right = f.component<Label>("Direita");
        // Left 100 and width 200 cover the columns 100 to 299, as QRect::right() is left + width -
        // 1. The box shrinks to the text by moving its left edge.
        QCOMPARE(right->geometry().right(), 299); // right-aligned text keeps its right edge
        QVERIFY(right->width() >= textWidth(right) && right->width() < 200);

        auto *fixed = f.component<Label>("Fixo");
        QCOMPARE(fixed->size(), QSize(30, 30)); // AutoSize false: the box as designed
        fixed->setCaption(QStringLiteral("Outro texto ainda mais longo"));
        QCOMPARE(fixed->size(), QSize(30, 30));
    }

    // A caption longer than the room beside it stops at its neighbour (or the
    // container's edge) and wraps at its words under itself, in the same
    // columns, as far down as the space is free; only what still does not
    // fit is cut with an ellipsis, and then the whole text is the tooltip. A
    // caption that fits is one line of the same height as before, and the
    // label's own hint comes back.
    void labelsKeepToTheirRoom()
    {
        TT_Editors f;
        // The positions set the room. Nome starts at 104 and Grupo at 262, so its lines have 158
        // pixels. Abaixo starts at 180 in a form 200 high, too low for a second line. Total ends
        // at column 249 and grows to the left, where Esquerda takes the columns up to 69.
        f.loadDefinition(definition(R"({"class":"TT_Editors","name":"F_R",
            "properties":{"ClientWidth":400,"ClientHeight":200},
            "components":[
              {"class":"Label","name":"Nome","properties":{"Left":104,"Top":60,
                 "Hint":"Fornecedor da recepção","ShowAccelChar":false,
                 "Font":{"Name":"MS Sans Serif","Size":8,"Bold":true}}},
              {"class":"Panel","name":"Grupo","properties":{"Left":262,"Top":20,"Width":120,
                 "Height":150}},
              {"class":"Label","name":"Abaixo","properties":{"Left":104,"Top":180,
                 "Caption":"Rodapé"}},
              {"class":"Label","name":"Total","properties":{"Left":100,"Top":100,"Width":150,
                 "Alignment":"taRightJustify","Caption":"1"}},
              {"class":"Panel","name":"Esquerda","properties":{"Left":10,"Top":95,"Width":60,
                 "Height":30}}
            ]})"));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QString longName = QStringLiteral("FRIGORÍFICO E ABATEDOURO SÃO JOÃO DA BOA VISTA "
                                                "INDÚSTRIA E COMÉRCIO DE CARNES, AVES & SUÍNOS "
                                                "(MATRIZ) - ÇÃÕÑÂÊÎÔ LTDA-ME");
        // Guards the test text itself: it has to stay far too long for one line, and it holds
        // accents, an ampersand and brackets on purpose of the checks below.
        QCOMPARE(longName.size(), 120);
        const QChar ellipsis(0x2026);
        const auto lines = [](const Label *l) { return l->text().split(QLatin1Char('\n')); };
        // Measures line by line, because the wrapped text contains line breaks and its full length
        // says nothing about the box.
        const auto fitsItsLines = [&](const Label *l) {
            for (const QString &line : lines(l))
                if (l->fontMetrics().horizontalAdvance(line) > l->width())
                    return false;
            return true;
        };
        // The controls beside the label that its box meets.
        const auto meets = [&](const Label *l) {
            QStringList hit;
            // Direct children of the form that are visible count as neighbours, the other labels
            // included. The names are joined so that a failure message tells which control was
            // hit; an empty string means none.
            for (QWidget *w : f.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (w != l && w->isVisible() && w->geometry().intersects(l->geometry()))
                    hit << w->objectName();
            return hit.join(QLatin1Char(','));
        };

        struct Case
        {
            const char *label;
            bool wraps; // there is room below for a second line
        };
        for (const Case &c :
             { Case { "Nome", true }, Case { "Abaixo", false }, Case { "Total", true } }) {
            auto *l = f.component<Label>(QString::fromLatin1(c.label));
            // Read before the long caption is set, because a cut text replaces the tooltip; for
            // Nome this is the designed hint.
            const QString own = l->toolTip();
            l->setCaption(QStringLiteral("< Todos >"));
            // The box with a short caption is the reference for the edges checked below and for
            // the return to one line at the end of the loop.
            const QRect before = l->geometry();
            QCOMPARE(meets(l), QString());
            // Nome has ShowAccelChar off and shows the ampersand as it stands; the other two
            // labels go through stripAccelerator, so the expected text depends on the label.
            const QString shown = l->showAccelChar() ? stripAccelerator(longName) : longName;

            l->setCaption(longName);
            QVERIFY2(
                meets(l).isEmpty(),
                qPrintable(QStringLiteral("%1 meets %2").arg(QLatin1String(c.label), meets(l))));
            QVERIFY2(f.rect().contains(l->geometry()), c.label);
            QVERIFY2(fitsItsLines(l), c.label);
            QCOMPARE(lines(l).size() > 1, c.wraps);
            QCOMPARE(l->caption(), longName);
            // Whether the wrapped text fits in full depends on the font, so both outcomes are
            // accepted. A cut text must end in the ellipsis and be whole in the tooltip; an uncut
            // one must give the caption back when its lines are joined with spaces, which shows
            // that it broke at words and lost nothing.
            if (l->isElided()) {
                QVERIFY(l->text().endsWith(ellipsis));
                QCOMPARE(l->toolTip(), shown);
            } else {
                QCOMPARE(lines(l).join(QLatin1Char(' ')), shown);
                QCOMPARE(l->toolTip(), own);
            }
            // A label that has no second line cannot hold the 120 characters, so it must report
            // the cut.
            QVERIFY2(c.wraps || l->isElided(), c.label);
            // Right-aligned text keeps its right edge; the others their left;
            // all keep their top.
            if (qstrcmp(c.label, "Total") == 0)
                QCOMPARE(l->geometry().right(), before.right());
            else
                QCOMPARE(l->x(), before.x());
            QCOMPARE(l->y(), before.y());

            // Going back to the short caption must leave no trace of the wrapping: same box, no
            // cut, and the label's own tooltip again.
            l->setCaption(QStringLiteral("< Todos >"));
            QVERIFY(!l->isElided());
            QCOMPARE(l->text(), QStringLiteral("< Todos >"));
            QCOMPARE(l->geometry(), before);
            QCOMPARE(l->toolTip(), own);
        }
        auto *name = f.component<Label>("Nome");
        QCOMPARE(name->toolTip(), QStringLiteral("Fornecedor da recepção"));
        // A short supplier shows whole, on a second line if it must.
        name->setCaption(QStringLiteral("FRIGORÍFICO BOM GADO LTDA"));
        QVERIFY(!name->isElided());
        QVERIFY(!name->text().contains(ellipsis));
        QVERIFY(lines(name).size() <= 2);
        QCOMPARE(lines(name).join(QLatin1Char(' ')), QStringLiteral("FRIGORÍFICO BOM GADO LTDA"));
        QCOMPARE(meets(name), QString());
        // With the space below taken, a long caption keeps to the lines above
        // the control there.
        auto *group = f.component<Panel>("Grupo");
        // Moves the panel directly under Nome, in the same columns. The label starts at 60 and the
        // panel at 100, which leaves 40 pixels for its lines.
        group->setGeometry(104, 100, 150, 60);
        name->setCaption(longName);
        QCOMPARE(meets(name), QString());
        QVERIFY(name->geometry().bottom() < 100);
        QVERIFY(name->isElided());
        QCOMPARE(name->toolTip(), longName);
        // Back to the designed place, so that the checks after this one see the original room
        // again.
        group->setGeometry(262, 20, 120, 150);

        // A name is shown as it is; a design caption loses its accelerator mark.
        name->setCaption(QStringLiteral("AVES & SUÍNOS"));
        QCOMPARE(name->text(), QStringLiteral("AVES & SUÍNOS"));
        f.component<Label>("Abaixo")->setCaption(QStringLiteral("&Empresa"));
        QCOMPARE(f.component<Label>("Abaixo")->text(), QStringLiteral("Empresa"));

        // A wider container gives the label more room.
        auto *below = f.component<Label>("Abaixo");
        below->setCaption(longName);
        // The width inside the 400-pixel form, to compare with the width after the form grows to
        // 900.
        const int narrow = below->width();
        f.resize(900, 200);
        // Retried because the label may be laid out again only when the resize has been processed
        // by the event loop.
        QTRY_VERIFY(below->width() > narrow);
        // The font decides whether the text now fits whole; if it is still cut, the box must at
        // least end inside the form.
        QVERIFY(!below->isElided() || below->geometry().right() < f.width());
    }

    void designFontMapsToTheMetricSubstitute_data()
    {
        // The three old Windows family names share one substitute, found without regard to letter
        // case; a name outside the mapping, as in the "kept" row, passes through unchanged.
        QTest::addColumn<QString>("designed");
        QTest::addColumn<QString>("first");
        QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                       << "Liberation Sans";
        QTest::newRow("letter case") << "ms sans serif"
                                     << "Liberation Sans";
        QTest::newRow("Tahoma") << "Tahoma"
                                << "Liberation Sans";
        QTest::newRow("Arial") << "Arial"
                               << "Liberation Sans";
        QTest::newRow("kept") << "Courier New"
                              << "Courier New";
    }
    void designFontMapsToTheMetricSubstitute()
    {
        QFETCH(QString, designed);
        QFETCH(QString, first);
        QFont font;
        setDesignFamily(font, designed);
        // Only the first family is compared, so fallbacks behind it are free to change. value(0)
        // gives an empty string for an empty list, which fails the comparison without a crash.
        QCOMPARE(font.families().value(0), first);
    }

    void radioGroupIsOneTabStopAndArrowsChoose()
    {
        TT_Editors f;
        // The raw string needs the json delimiter because an item caption ends in a bracket
        // followed by a quote, which would close a plain raw string too early.
        f.loadDefinition(definition(R"json({"class":"TT_Editors","name":"F_R",
            "properties":{"ClientWidth":523,"ClientHeight":339,
                          "Font":{"Name":"MS Sans Serif","Size":8}},
            "components":[
              {"class":"Edit","name":"Antes","properties":{"Left":16,"Top":20,"TabOrder":0}},
              {"class":"RadioGroup","name":"cxRadioGroup1","properties":{"Left":262,"Top":94,
                 "Width":252,"Height":189,"TabOrder":1,"Caption":"Tipo Recepção",
                 "Alignment":"taCenter","ItemIndex":2,
                 "Items":["Transferência de Produtos","Transferênica Triangular",
                          "Produto Rastreado","Retorno de Estoque (NFe Cancelada)",
                          "Compra de Produtos","Retorno de Armazenagem","Insumos Rastreados",
                          "Entrada de Matéria Prima","Devolução de Produtos","Todos"]},
               "events":{"OnClick":"TipoClick","OnChange":"TipoChange"}},
              {"class":"Edit","name":"Depois","properties":{"Left":16,"Top":60,"TabOrder":2}}
            ]})json"));
        f.show();
        f.activateWindow();
        // Key events and focusWidget() depend on the window being active; being visible is not
        // enough.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Focus frames show from the start, before any Tab.
        QVERIFY(f.testAttribute(Qt::WA_KeyboardFocusChange));
        auto *g = f.component<RadioGroup>("cxRadioGroup1");
        auto *before = f.component<Edit>("Antes");
        auto *after = f.component<Edit>("Depois");

        // Every item shows its whole caption (descenders too), inside the
        // box, rows evenly spread, the column centred across.
        const QRect inside = g->contentsRect();
        // Start values that any button replaces: the loop collects the leftmost and rightmost
        // columns used by the buttons.
        int left = INT_MAX, right = 0;
        for (int i = 0; i < g->count(); ++i) {
            QRadioButton *b = g->button(i);
            QVERIFY(b->isVisible());
            // Two pixels more than the font height leave room for descenders, and the next check
            // makes sure that the round indicator is not clipped either.
            QVERIFY(b->height() >= b->fontMetrics().height() + 2);
            QVERIFY(b->height() >= b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight));
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
            QVERIFY2(inside.contains(b->geometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                    .arg(b->x())
                                    .arg(b->y())
                                    .arg(b->width())
                                    .arg(b->height())
                                    .arg(inside.x())
                                    .arg(inside.y())
                                    .arg(inside.width())
                                    .arg(inside.height())));
            if (i > 0)
                QVERIFY(g->button(i - 1)->geometry().bottom() < b->geometry().top());
            left = qMin(left, b->x());
            right = qMax(right, b->geometry().right());
        }
        // Compares the margins on both sides, with 12 pixels of tolerance. In a group 252 wide, a
        // column from 40 to 221 leaves 40 on the left and 252 - 1 - 221 = 30 on the right, a
        // difference of 10, which passes.
        QVERIFY(qAbs(left - (g->width() - 1 - right)) <= 12);

        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), g->button(2)); // enters at the chosen item
        QTest::keyClick(g->button(2), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after); // one Tab stop
        // Going backwards must also enter at the chosen item, not at the last button of the group.
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), g->button(2));

        // Cleared so that the log holds just what the next arrow key causes.
        f.log.clear();
        QTest::keyClick(g->button(2), Qt::Key_Down);
        QCOMPARE(g->itemIndex(), 3);
        QCOMPARE(QApplication::focusWidget(), g->button(3));
        QVERIFY(g->button(3)->isChecked() && !g->button(2)->isChecked());
        // An arrow key counts as a choice like a mouse click: both handlers run, the change before
        // the click.
        QCOMPARE(f.log, (QStringList { "change", "click" }));
        // The keys go to the button that has just received the focus, so the three presses walk
        // from 3 to 2, 1 and 0.
        QTest::keyClick(g->button(3), Qt::Key_Up);
        QTest::keyClick(g->button(2), Qt::Key_Up);
        QTest::keyClick(g->button(1), Qt::Key_Up);
        QCOMPARE(g->itemIndex(), 0);
        QTest::keyClick(g->button(0), Qt::Key_Up); // wraps to the last item
        QCOMPARE(g->itemIndex(), 9);
        // These items are plain strings without a Value, so the caption serves as the value.
        QCOMPARE(g->value(), QVariant(QStringLiteral("Todos")));
        // The new choice is the Tab stop now.
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), g->button(9));
    }

    void dateEditCalendarSelectionAndMark()
    {
        TT_Editors f;
        f.loadDefinition(definition(R"({"class":"TT_Editors","name":"F_D",
            "properties":{"ClientWidth":300,"ClientHeight":120},
            "components":[
              {"class":"DateEdit","name":"cxDateEdit1","properties":{"Left":16,"Top":20,
                 "Width":100,"Height":21,"TabOrder":0,"Date":"15/02/2026"}},
              {"class":"Edit","name":"Outro","properties":{"Left":16,"Top":60,"TabOrder":1}}
            ]})"));
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        auto *d = f.component<DateEdit>("cxDateEdit1");
        auto *other = f.component<Edit>("Outro");

        // F4, Alt+Down and the button drop the calendar; Esc closes it unchanged.
        const QList<std::function<void()>> openers {
            [&] { QTest::keyClick(d, Qt::Key_F4); },
            [&] { QTest::keyClick(d, Qt::Key_Down, Qt::AltModifier); },
            [&] {
                QToolButton *button = d->findChild<QToolButton *>();
                QVERIFY(button && button->isVisible());
                // The button belongs in the right half of the editor, clear of the text.
                QVERIFY(button->x() > d->width() / 2);
                QTest::mouseClick(button, Qt::LeftButton);
            }
        };
        for (const auto &open : openers) {
            d->setFocus();
            open();
            QWidget *popup = d->calendarPopup();
            QVERIFY(popup && popup->isVisible());
            auto *calendar = popup->findChild<QCalendarWidget *>();
            QCOMPARE(calendar->selectedDate(), QDate(2026, 2, 15));
            // The point (0, height) is the editor's lower left corner on the screen; the calendar
            // has to open below it and not cover the date.
            QVERIFY(popup->geometry().top() >= d->mapToGlobal(QPoint(0, d->height())).y());
            // The key goes to whatever has the focus now, which is inside the calendar and no
            // longer the editor.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // calendarPopup() is null once the calendar is gone, and closing may take a turn of
            // the event loop, hence the retry.
            QTRY_VERIFY(!d->calendarPopup());
            QCOMPARE(d->date(), QDate(2026, 2, 15));
        }
        // A day chosen in the calendar becomes the date.
        d->setFocus();
        QTest::keyClick(d, Qt::Key_F4);
        QVERIFY(d->calendarPopup());
        QWidget *view = QApplication::focusWidget();
        QVERIFY(view && view->window() == d->calendarPopup());
        // Right moves the selection one day on, from the 15th to the 16th, and Return takes it
        // over into the editor.
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!d->calendarPopup());
        QCOMPARE(d->date(), QDate(2026, 2, 16));
        QCOMPARE(QApplication::focusWidget(), d);

        // Entered by a click, the whole date is selected.
        other->setFocus();
        // Column 20 lies in the text, away from the calendar button on the right.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(20, d->height() / 2));
        QCOMPARE(QApplication::focusWidget(), d);
        QCOMPARE(d->selectedText(), d->text());

        // Left with an impossible date: marked until it is a date again.
        d->home(false);
        QTest::keyClicks(d, QStringLiteral("31022026"));
        // While the user is still typing, the impossible date is not marked; that happens when the
        // focus leaves, as the Tab below shows.
        QVERIFY(!d->isMarkedInvalid());
        QTest::keyClick(d, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), other);
        QVERIFY(d->isMarkedInvalid());
        QVERIFY(!d->toolTip().isEmpty());
        // The plain Edit beside it has the normal background and serves as the reference, so no
        // colour value is fixed here.
        QVERIFY(d->palette().color(QPalette::Base) != other->palette().color(QPalette::Base));
        QVERIFY(!d->validateEdit()); // the form's own check still refuses it
        d->setFocus();
        d->home(false);
        // The two digits replace just the day: 31/02/2026 becomes 28/02/2026, and the mark goes at
        // once, without leaving the field.
        QTest::keyClicks(d, QStringLiteral("28"));
        QVERIFY(!d->isMarkedInvalid());
        QCOMPARE(d->date(), QDate(2026, 2, 28));
        QCOMPARE(d->palette().color(QPalette::Base), other->palette().color(QPalette::Base));
    }

    void windowBorderFollowsTheDefinition()
    {
        TT_Editors single;
        single.loadDefinition(definition(R"({"class":"TT_Editors","name":"F_S",
            "properties":{"ClientWidth":481,"ClientHeight":199,"BorderStyle":"bsSingle",
                          "BorderIcons":["biSystemMenu"]}})"));
        // Only the system menu is listed, so the close button stays and the other two must be
        // absent.
        const Qt::WindowFlags flags = single.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        single.show();
        QVERIFY(QTest::qWaitForWindowExposed(&single));
        QCOMPARE(single.size(), QSize(481, 199));
        // Equal minimum and maximum sizes are what hold a bsSingle form fixed; the resize below
        // must therefore have no effect.
        QCOMPARE(single.minimumSize(), single.maximumSize());
        single.resize(900, 700);
        QCOMPARE(single.size(), QSize(481, 199));

        TT_Editors sizeable;
        // Includes a component without a visible box, DataSource, and a panel filling the form, to
        // show that setting the border up does not disturb the form's children.
        sizeable.loadDefinition(definition(R"({"class":"TT_Editors","name":"F_Z",
            "properties":{"ClientWidth":300,"ClientHeight":200,"BorderStyle":"bsSizeable",
                          "BorderIcons":["biSystemMenu","biMinimize"]},
            "components":[{"class":"DataSource","name":"DS1"},
                          {"class":"Panel","name":"Corpo","properties":{"Align":"alClient"}}]})"));
        // Its components are all still there (nothing taken for a border helper).
        QVERIFY(sizeable.findComponent(QStringLiteral("DS1")));
        QVERIFY(sizeable.findComponent(QStringLiteral("Corpo")));
        QVERIFY(sizeable.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(sizeable.windowFlags() & Qt::WindowMaximizeButtonHint));
        sizeable.show();
        sizeable.resize(400, 250);
        QCOMPARE(sizeable.size(), QSize(400, 250));

        TT_Editors none;
        none.loadDefinition(definition(R"({"class":"TT_Editors","name":"F_N",
            "properties":{"BorderStyle":"bsNone"}})"));
        QVERIFY(none.windowFlags() & Qt::FramelessWindowHint);

        TT_Editors bad;
        // An unknown border style is an error in the definition and is reported by an exception,
        // not replaced by a default.
        QVERIFY_THROWS_EXCEPTION(FormDefinitionError,
                                 bad.loadDefinition(definition(R"({"class":"TT_Editors",
                                     "name":"F_B","properties":{"BorderStyle":"bsOval"}})")));
    }

    void alignedChildrenFillTheirContainer()
    {
        // Top and Bottom take their heights first and Body gets the rest: 300 - 37 - 20 = 243
        // pixels, starting at 37. Bottom starts at 300 - 20 = 280.
        const QJsonObject def = QJsonDocument::fromJson(R"({"class":"TT_Editors","name":"F_A",
            "properties":{"ClientWidth":400,"ClientHeight":300},
            "components":[
              {"class":"Panel","name":"Top","properties":{"Align":"alTop","Height":37},
               "components":[{"class":"Bevel","name":"Bev","properties":{"Align":"alBottom",
                   "Height":3,"Shape":"bsBottomLine"}}]},
              {"class":"Panel","name":"Bottom","properties":{"Align":"alBottom","Height":20}},
              {"class":"Memo","name":"Body","properties":{"Align":"alClient"}}
            ]})")
                                    .object();
        TT_Editors f;
        f.loadDefinition(def);
        f.show();
        QCOMPARE(f.component<Panel>("Top")->geometry(), QRect(0, 0, 400, 37));
        QCOMPARE(f.component<Panel>("Bottom")->geometry(), QRect(0, 280, 400, 20));
        QCOMPARE(f.component<Memo>("Body")->geometry(), QRect(0, 37, 400, 243));
        f.resize(500, 300);
        QCOMPARE(f.component<Memo>("Body")->width(), 500);
        const QRect bev = f.component<Bevel>("Bev")->geometry();
        // The bevel sits at the bottom of the panel's contents, not of its outer box, so a panel
        // frame would stay visible around it.
        QCOMPARE(bev.bottom(), f.component<Panel>("Top")->contentsRect().bottom());
    }

    void saveDialogHookAndDefaultExtension()
    {
        SaveDialog d;
        d.setDefaultExt(QStringLiteral("xlsx"));
        d.setFilter(QStringLiteral("Excel (*.xlsx)|*.xlsx"));
        QString seenFilter;
        // The hook stands in for the user: it receives the dialog and returns the chosen path, and
        // an empty string means cancel. Its answer has no extension, so execute() has to add the
        // default one.
        SaveDialog::setTestHook([&](const SaveDialog &dlg) {
            seenFilter = dlg.filter();
            return QStringLiteral("/tmp/relatorio");
        });
        QVERIFY(d.execute());
        QCOMPARE(d.fileName(), QStringLiteral("/tmp/relatorio.xlsx"));
        QCOMPARE(seenFilter, QStringLiteral("Excel (*.xlsx)|*.xlsx"));
        SaveDialog::setTestHook([](const SaveDialog &) { return QString(); });
        QVERIFY(!d.execute());
        QCOMPARE(d.fileName(), QStringLiteral("/tmp/relatorio.xlsx")); // unchanged on cancel
        // The hook is static and outlives this test; an empty function puts the real dialog back.
        // The same goes for the print hook below.
        SaveDialog::setTestHook({});

        PrintDialog p;
        // For printing, the hook returns whether the user accepted. Returning the null check makes
        // execute() succeed only if a printer object was passed in.
        PrintDialog::setTestHook([](QPrinter *printer) { return printer != nullptr; });
        QVERIFY(p.execute());
        PrintDialog::setTestHook({});
    }

    void menuShortcutsAndVirtualKeys()
    {
        MenuItem m;
        m.setShortCut(QStringLiteral("Enter"));
        // The text "Enter" stands for the main Return key, not the keypad key that Qt calls
        // Key_Enter.
        QCOMPARE(m.shortCut(), QKeySequence(Qt::Key_Return));
        m.setShortCut(QStringLiteral("Esc"));
        QCOMPARE(m.shortCut(), QKeySequence(Qt::Key_Escape));
        m.setShortCut(QStringLiteral("Ctrl+L"));
        QCOMPARE(m.shortCut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        PopupMenu menu;
        m.setParent(&menu);
        QCOMPARE(menu.itemForShortcut(QKeySequence(Qt::CTRL | Qt::Key_L)), &m);
        m.setEnabled(false);
        // A disabled item must not answer its shortcut, so the lookup finds nothing.
        QCOMPARE(menu.itemForShortcut(QKeySequence(Qt::CTRL | Qt::Key_L)), nullptr);
        // The menu is declared after the item and so destroyed first; as the parent it would
        // delete the item, which lives on the stack. Taking the item out beforehand prevents that.
        m.setParent(nullptr);

        // Pairs of a Qt key and its Windows virtual key code. Return and keypad Enter share code
        // 13, so the mapping cannot be reversed without loss; letters and digits equal their ASCII
        // codes, such as 65 for A.
        const QList<QPair<int, int>> keys { { Qt::Key_F3, 114 },   { Qt::Key_Return, 13 },
                                            { Qt::Key_Enter, 13 }, { Qt::Key_Escape, 27 },
                                            { Qt::Key_A, 65 },     { Qt::Key_5, 53 },
                                            { Qt::Key_Tab, 9 },    { Qt::Key_Delete, 46 } };
        for (const auto &[qt, v] : keys)
            QCOMPARE(toVirtualKey(qt), v);
        QCOMPARE(fromVirtualKey(vk::F3), int(Qt::Key_F3));
        // A single ampersand marks the accelerator and is dropped, while a doubled one stands for
        // a real ampersand and leaves one.
        QCOMPARE(stripAccelerator(QStringLiteral("E&xportar && mais")),
                 QStringLiteral("Exportar & mais"));
    }
};

QTEST_MAIN(TstUiComponents)
#include "tst_ui_components.moc"
