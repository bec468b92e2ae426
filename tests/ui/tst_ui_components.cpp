// Components used from definitions: date editor, radio group, combo boxes,
// dialogs with test hooks, key codes.

#include "ui/Components.h"
#include "ui/Events.h"
#include "ui/Form.h"

#include <QJsonDocument>
#include <QTest>

using namespace korva::ui;

class TT_Editors : public Form
{
    Q_OBJECT
public:
    QStringList log;
public slots:
    void TipoClick(QObject *) { log << "click"; }
};

class TstUiComponents : public QObject
{
    Q_OBJECT
private slots:
    void dateEditValidation_data()
    {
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
        e.setDate(QDate(2026, 3, 1));
        QCOMPARE(e.text(), QStringLiteral("01/03/2026"));
        QCOMPARE(e.dateValue(), 46082.0); // day count from 30/12/1899
        e.setDateValue(46083.75);          // the time part is dropped
        QCOMPARE(e.date(), QDate(2026, 3, 2));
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
            ]})").object();
        TT_Editors f;
        f.loadDefinition(def);
        auto *g = f.component<RadioGroup>("cxRadioGroup1");
        QCOMPARE(g->count(), 3);
        QCOMPARE(g->itemIndex(), 2); // set after the items whatever the key order
        QCOMPARE(g->value(), QVariant(QStringLiteral("T")));
        QCOMPARE(g->itemValue(1), QVariant(QStringLiteral("C")));
        QVERIFY(!g->itemValue(7).isValid());
        QTest::mouseClick(g->button(0), Qt::LeftButton);
        QCOMPARE(g->itemIndex(), 0);
        QVERIFY(g->button(0)->isChecked());
        QVERIFY(!g->button(2)->isChecked());
        QCOMPARE(f.log, QStringList{"click"});
        g->setItemIndex(-1);
        QVERIFY(g->value().isNull());

        auto *ops = f.component<ComboBox>("ComboBox2");
        QVERIFY(!ops->isEditable());
        QCOMPARE(ops->text(), QStringLiteral("Contendo"));
        ops->setText(QStringLiteral("nada")); // list only: no such entry, no choice
        QCOMPARE(ops->currentIndex(), -1);
        auto *free = f.component<ComboBox>("ComboLivre");
        QVERIFY(free->isEditable());
        QCOMPARE(free->text(), QStringLiteral("livre"));
        QCOMPARE(f.component<Label>("Label1")->text(), QStringLiteral("Empresa"));
        QCOMPARE(f.component<Label>("Label1")->caption(), QStringLiteral("&Empresa"));
    }

    void alignedChildrenFillTheirContainer()
    {
        const QJsonObject def = QJsonDocument::fromJson(R"({"class":"TT_Editors","name":"F_A",
            "properties":{"ClientWidth":400,"ClientHeight":300},
            "components":[
              {"class":"Panel","name":"Top","properties":{"Align":"alTop","Height":37},
               "components":[{"class":"Bevel","name":"Bev","properties":{"Align":"alBottom",
                   "Height":3,"Shape":"bsBottomLine"}}]},
              {"class":"Panel","name":"Bottom","properties":{"Align":"alBottom","Height":20}},
              {"class":"Memo","name":"Body","properties":{"Align":"alClient"}}
            ]})").object();
        TT_Editors f;
        f.loadDefinition(def);
        f.show();
        QCOMPARE(f.component<Panel>("Top")->geometry(), QRect(0, 0, 400, 37));
        QCOMPARE(f.component<Panel>("Bottom")->geometry(), QRect(0, 280, 400, 20));
        QCOMPARE(f.component<Memo>("Body")->geometry(), QRect(0, 37, 400, 243));
        f.resize(500, 300);
        QCOMPARE(f.component<Memo>("Body")->width(), 500);
        const QRect bev = f.component<Bevel>("Bev")->geometry();
        QCOMPARE(bev.bottom(), f.component<Panel>("Top")->contentsRect().bottom());
    }

    void saveDialogHookAndDefaultExtension()
    {
        SaveDialog d;
        d.setDefaultExt(QStringLiteral("xlsx"));
        d.setFilter(QStringLiteral("Excel (*.xlsx)|*.xlsx"));
        QString seenFilter;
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
        SaveDialog::setTestHook({});

        PrintDialog p;
        PrintDialog::setTestHook([](QPrinter *printer) { return printer != nullptr; });
        QVERIFY(p.execute());
        PrintDialog::setTestHook({});
    }

    void menuShortcutsAndVirtualKeys()
    {
        MenuItem m;
        m.setShortCut(QStringLiteral("Enter"));
        QCOMPARE(m.shortCut(), QKeySequence(Qt::Key_Return));
        m.setShortCut(QStringLiteral("Esc"));
        QCOMPARE(m.shortCut(), QKeySequence(Qt::Key_Escape));
        m.setShortCut(QStringLiteral("Ctrl+L"));
        QCOMPARE(m.shortCut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        PopupMenu menu;
        m.setParent(&menu);
        QCOMPARE(menu.itemForShortcut(QKeySequence(Qt::CTRL | Qt::Key_L)), &m);
        m.setEnabled(false);
        QCOMPARE(menu.itemForShortcut(QKeySequence(Qt::CTRL | Qt::Key_L)), nullptr);
        m.setParent(nullptr);

        const QList<QPair<int, int>> keys{{Qt::Key_F3, 114}, {Qt::Key_Return, 13},
                                          {Qt::Key_Enter, 13}, {Qt::Key_Escape, 27},
                                          {Qt::Key_A, 65},     {Qt::Key_5, 53},
                                          {Qt::Key_Tab, 9},    {Qt::Key_Delete, 46}};
        for (const auto &[qt, v] : keys)
            QCOMPARE(toVirtualKey(qt), v);
        QCOMPARE(fromVirtualKey(vk::F3), int(Qt::Key_F3));
        QCOMPARE(stripAccelerator(QStringLiteral("E&xportar && mais")),
                 QStringLiteral("Exportar & mais"));
    }
};

QTEST_MAIN(TstUiComponents)
#include "tst_ui_components.moc"
