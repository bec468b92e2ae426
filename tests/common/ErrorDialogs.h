#pragma once

// Closes every error dialog (TF_Erro) that opens while it lives, keeping the
// text the user read; with CopyTechnical it also keeps the technical text and
// what "Copiar informações técnicas" put on the clipboard.

#include "forms/dialogs/U_Erro.h"
#include "ui/Buttons.h"
#include "ui/Editors.h"
#include "ui/Menus.h"

#include <QApplication>
#include <QClipboard>
#include <QStringList>
#include <QTimer>

namespace korva::test {

struct ErrorDialogs
{
    enum Mode { ReadOnly, CopyTechnical };

    QStringList shown; // the dialogs' texts, in order
    QStringList technical; // CopyTechnical: technical texts and clipboard copies
    QTimer timer;

    explicit ErrorDialogs(Mode mode = ReadOnly)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, mode] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *f = qobject_cast<TF_Erro *>(w);
                if (!f || !f->isVisible() || !f->isModalRunning())
                    continue;
                shown << f->component<ui::Memo>(QStringLiteral("Memo1"))->toPlainText();
                if (mode == CopyTechnical) {
                    technical << f->mensagemTecnica();
                    f->component<ui::MenuItem>(QStringLiteral("Copiarinformaestcnicas1"))->click();
                    technical << QGuiApplication::clipboard()->text();
                }
                f->component<ui::SpeedButton>(QStringLiteral("SpeedButton1"))->performClick();
            }
        });
        timer.start();
    }
};

} // namespace korva::test
