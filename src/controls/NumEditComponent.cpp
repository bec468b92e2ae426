// Makes TNumEdit available to stored form definitions.

#include "controls/NumEdit.h"

#include "ui/ComponentRegistry.h"
#include "ui/Events.h"
#include "ui/FormLoader.h"

#include <QJsonValue>
#include <QMetaEnum>

// Teaches the form loader to build this control from a stored definition. One registration
// supplies a factory that creates the edit under its owner and forwards four of its signals to the
// handlers bound by name; the other supplies a setter that turns the stored alignment name into
// the enum. Both use the same class name, which is also the one returned, and the lambdas run
// later, when the loader needs them.
QStringList TNumEdit::registerComponent()
{
    using namespace korva::ui;
    const QString cls = QStringLiteral("TNumEdit");
    registerComponentFactory(
        cls,
        [](const QJsonObject &, QObject *owner) -> QObject * {
            auto *e = new TNumEdit(qobject_cast<QWidget *>(owner));
            // The form runs OnEnter, OnExit and the key events itself; these
            // come from the control.
            QObject::connect(e, &TNumEdit::OnChange, e, [e] { fireEvent(e, "OnChange"); });
            QObject::connect(e, &TNumEdit::OnClick, e, [e] { fireEvent(e, "OnClick"); });
            QObject::connect(e, &TNumEdit::OnDblClick, e, [e] { fireEvent(e, "OnDblClick"); });
            QObject::connect(e, &TNumEdit::OnOutOfRange, e, [e] {
                // A bound handler replaces the beep, so the user hears it just when the form has
                // nothing of its own to say.
                if (hasHandler(e, "OnOutOfRange"))
                    fireEvent(e, "OnOutOfRange");
                else
                    e->Beep();
            });
            return e;
        },
        QStringLiteral("Edit"), { "OnOutOfRange" });

    // QLineEdit's own "alignment" would match the name otherwise.
    registerComponentProperty(
        cls, QStringLiteral("Alignment"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *e = qobject_cast<TNumEdit *>(o);
            const QString name = v.toString();
            bool ok = false;
            // The lookup goes by the enum's key text: "taCenter" gives 2, and a name the enum
            // lacks leaves ok false.
            const int a = QMetaEnum::fromType<TAlignment>().keyToValue(name.toLatin1(), &ok);
            if (!e || !ok)
                ctx.fail(QStringLiteral("bad value \"%1\" for property \"Alignment\"").arg(name));
            e->SetAlignment(TAlignment(a));
        });
    return { cls };
}
