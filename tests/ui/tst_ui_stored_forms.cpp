// The module's own stored forms at the fonts this machine really has: every
// caption, radio item and list text is shown whole, inside its container.
// (The other lookups show only from a call, which their own tests drive.)
// With KORVA_FORM_SHOTS set to a folder, each form is also saved there as a
// PNG to look at.

#include "ModuleSession.h"
#include "controls/NumEdit.h"
#include "forms/base/C_Global_Form5.h"
#include "forms/dialogs/U_Erro.h"
#include "forms/dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "forms/dialogs/U_RelatorioExportar.h"
#include "lifecycle/Lifecycle.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"
#include "ui/DataControls.h"
#include "ui/Display.h"
#include "ui/Editors.h"

#include <QDir>
#include <QScopeGuard>
#include <QtTest>
#include <functional>
#include <optional>

using namespace korva;

using MakeForm = std::function<ui::Form *()>;
Q_DECLARE_METATYPE(MakeForm)

namespace {

// What the user cannot read: each problem as "component: what".
QStringList cutText(ui::Form &form)
{
    QStringList problems;
    for (QWidget *w : form.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&form) || w->objectName().isEmpty())
            continue;
        const QFontMetrics fm = w->fontMetrics();
        auto problem = [&](const QString &what) { problems << w->objectName() + ": " + what; };
        if (auto *l = qobject_cast<ui::Label *>(w)) {
            // A caption too long for its room is wrapped onto lines of its own.
            const QStringList lines = l->text().split(QLatin1Char('\n'));
            for (const QString &line : lines)
                if (l->autoSize() && !l->wordWrap() && l->width() < fm.horizontalAdvance(line))
                    problem(QStringLiteral("caption cut"));
            if (l->isElided())
                problem(QStringLiteral("caption elided"));
            if (!l->text().isEmpty() && l->height() < fm.height() * lines.size())
                problem(QStringLiteral("caption lower than its font"));
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            if (w->width() < w->sizeHint().width())
                problem(QStringLiteral("caption cut"));
            if (w->height() < fm.height())
                problem(QStringLiteral("descenders cut"));
        } else if (auto *c = qobject_cast<ui::ComboBox *>(w)) {
            if (c->height() < c->sizeHint().height())
                problem(QStringLiteral("lower than its text"));
            int widest = 0;
            for (int i = 0; i < c->count(); ++i)
                widest = qMax(widest, fm.horizontalAdvance(c->itemText(i)));
            if (!c->isEditable() && c->width() < widest + 24)
                problem(QStringLiteral("list text cut"));
        }
        // A control reaching out of its container is cut by it.
        if (QWidget *p = w->parentWidget();
            p && !w->isWindow() && !p->rect().contains(w->geometry()))
            problem(QStringLiteral("outside its container"));
    }
    return problems;
}

} // namespace

class TstUiStoredForms : public QObject
{
    Q_OBJECT
    std::optional<test::ModuleSession> m_session;

private slots:
    void initTestCase() { m_session.emplace(); }
    void cleanupTestCase() { m_session.reset(); }

    void textFits_data()
    {
        using Make = MakeForm;
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("owned");
        QTest::newRow("TF_RRelacaoProdutosRecepcionados")
            << Make([] { return new TF_RRelacaoProdutosRecepcionados; }) << true;
        QTest::newRow("TF_PesquisaGlobal5") << Make([] { return F_PesquisaGlobal5; }) << false;
        QTest::newRow("TF_Erro") << Make([] { return F_Erro; }) << false;
        QTest::newRow("TF_RelatorioExportar")
            << Make([] { return CreateForm<TF_RelatorioExportar>(); }) << true;
        QTest::newRow("TF_ProcessarContabilizacaoInconsistencia")
            << Make([] { return CreateForm<TF_ProcessarContabilizacaoInconsistencia>(); }) << true;
    }
    void textFits()
    {
        QFETCH(MakeForm, make);
        QFETCH(bool, owned);
        ui::Form *form = make();
        QVERIFY(form);
        std::unique_ptr<ui::Form> owner(owned ? form : nullptr);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QStringList problems = cutText(*form);
        if (const QString dir = qEnvironmentVariable("KORVA_FORM_SHOTS"); !dir.isEmpty())
            form->grab().save(QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag())
                                                 + QStringLiteral(".png")));
        form->hide();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // A supplier stays beside the reception number, clear of the
    // kind-of-reception group and inside the window: a name longer than that
    // room wraps under itself. The sample name shows whole; one as long as
    // its column allows is cut only if its lines still do not fit, and then
    // the whole name is the label's tooltip.
    void longSupplierKeepsToItsSpace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shot");
        QTest::newRow("sample") << QStringLiteral("FRIGORÍFICO BOM GADO LTDA")
                                << QStringLiteral("sample-supplier.png");
        QTest::newRow("column-wide")
            << QStringLiteral("FRIGORÍFICO E ABATEDOURO SÃO JOÃO DA BOA VISTA "
                              "INDÚSTRIA E COMÉRCIO DE CARNES, AVES & SUÍNOS "
                              "(MATRIZ) - ÇÃÕÑÂÊÎÔ LTDA-ME")
            << QStringLiteral("long-supplier.png");
    }

    void longSupplierKeepsToItsSpace()
    {
        QFETCH(QString, name);
        QFETCH(QString, shot);
        QVERIFY(name.size() <= 120);
        test::psql(QStringLiteral(
                       "insert into korva_ven.entidade (id_entidade, nome) values (990001, '%1');"
                       "insert into korva_ven.recepcao_produto (id_recepcao_produto, "
                       "codigo_empresa, id_entidade, data_recepcao, tipo_recepcao) values "
                       "(990001, 1, 990001, '2031-07-15', 'C');"
                       "insert into korva_ven.item_recepcao_produto (id_item_recepcao_produto, "
                       "id_recepcao_produto, sequencial_produto, peso, quantidade) "
                       "select 990001, 990001, min(sequencial_produto), 1, 1 "
                       "from korva_ven.produto;")
                       .arg(name));
        auto dropRows = qScopeGuard([] {
            test::psql(QStringLiteral(
                "delete from korva_ven.item_recepcao_produto where id_recepcao_produto = 990001;"
                "delete from korva_ven.recepcao_produto where id_recepcao_produto = 990001;"
                "delete from korva_ven.entidade where id_entidade = 990001;"));
        });

        std::unique_ptr<TF_RRelacaoProdutosRecepcionados> f(
            TF_RRelacaoProdutosRecepcionados::Create());
        f->showNonModal();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        ui::Label *label = f->LblRecepcao();
        const int oneLine = label->height();
        f->DBLookupComboBox1()->setKeyValue(1);
        f->setActiveControl(f->EdtRecepcao());
        QTest::keyClicks(f->EdtRecepcao(), QStringLiteral("990001"));
        f->setActiveControl(f->cxRadioGroup1()); // leaving the number shows its supplier
        QCOMPARE(label->caption(), name);
        auto inForm
            = [&](const QWidget *w) { return QRect(w->mapTo(f.get(), QPoint()), w->size()); };
        const QRect group = inForm(f->cxRadioGroup1());
        const QRect shown = inForm(label);
        QVERIFY2(!shown.intersects(group),
                 qPrintable(QStringLiteral("label ends at %1, the group starts at %2")
                                .arg(shown.right())
                                .arg(group.left())));
        QVERIFY(f->rect().contains(shown));
        QVERIFY(!shown.intersects(inForm(f->EdtRecepcao())));
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(line));
        QVERIFY(lines.size() > 1); // both are wider than the room beside the field
        if (label->isElided()) {
            QVERIFY(label->text().endsWith(QChar(0x2026)));
            QCOMPARE(label->toolTip(), name);
        } else {
            QCOMPARE(lines.join(QLatin1Char(' ')), name);
            QVERIFY(label->toolTip().isEmpty());
        }
        if (name.size() <= 25)
            QVERIFY(!label->isElided());
        QVERIFY(cutText(*f).filter(QStringLiteral("LblRecepcao: caption cut")).isEmpty());
        if (const QString dir = qEnvironmentVariable("KORVA_FORM_SHOTS"); !dir.isEmpty())
            f->grab().save(QDir(dir).filePath(shot));

        // Back to every reception: one line as before, whole, with no tooltip.
        f->setActiveControl(f->EdtRecepcao());
        QTest::keyClick(f->EdtRecepcao(), Qt::Key_Delete);
        f->setActiveControl(f->cxRadioGroup1());
        QCOMPARE(label->text(), QStringLiteral("< Todos >"));
        QCOMPARE(label->height(), oneLine);
        QVERIFY(label->toolTip().isEmpty());
    }
};

QTEST_MAIN(TstUiStoredForms)
#include "tst_ui_stored_forms.moc"
