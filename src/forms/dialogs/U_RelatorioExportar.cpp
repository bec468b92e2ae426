/*
 * Asks for a format and a path, then hands the export to a hidden TF_Print_Form5 created in
 * FormCreate. The caller has to set Q_Registro and ppRelatorio before the user saves, because
 * B_LocalizaClick passes them straight on. The print form is released in FormDestroy or, if that
 * did not run, in the destructor.
 */
#include "U_RelatorioExportar.h"

#include "forms/base/C_Print_Form5.h"

#include "ui/Buttons.h"
#include "ui/Dialogs.h"
#include "ui/Editors.h"
#include "ui/Messages.h"

#include <QPainter>
#include <QPainterPath>

TF_RelatorioExportar *F_RelatorioExportar = nullptr;

namespace {

// The magnifier of the path button.
QIcon magnifierIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x9c), 2));
    p.setBrush(QColor(0xdd, 0xea, 0xff));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(QColor(0x40, 0x30, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
    // The round cap adds half of the 3-pixel pen width, so the handle reaches about 15.5 and stays
    // inside the 16-pixel image.
    p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
    return QIcon(pm);
}

} // namespace

TF_RelatorioExportar::TF_RelatorioExportar(QWidget *owner)
    : TF_Consult_Form5(owner)
{ }

TF_RelatorioExportar::~TF_RelatorioExportar()
{
    liberarPrintForm();
    // Cleared only when it points to this dialog, so destroying one instance leaves a reference to
    // another intact.
    if (F_RelatorioExportar == this)
        F_RelatorioExportar = nullptr;
}

void TF_RelatorioExportar::liberarPrintForm()
{
    // Both FormDestroy and the destructor come here; with the pointer cleared, the second call
    // deletes null, which does nothing.
    delete F_Print_Form5;
    F_Print_Form5 = nullptr;
}

void TF_RelatorioExportar::FormCreate(QObject *Sender)
{
    TF_Consult_Form5::FormCreate(Sender);
    component<korva::ui::SpeedButton>(QStringLiteral("b_arquivo"))->setIcon(magnifierIcon());
    // The exports run on a hidden print form, not on the calling report form.
    F_Print_Form5 = CreateForm<TF_Print_Form5>();
}

void TF_RelatorioExportar::FormShow(QObject *Sender)
{
    TF_Consult_Form5::FormShow(Sender);
    // Index 0 is the spreadsheet branch of B_LocalizaClick, so each showing starts from that
    // format whatever was picked before.
    component<korva::ui::ComboBox>(QStringLiteral("cxComboFormaExportar"))->setCurrentIndex(0);
}

void TF_RelatorioExportar::FormDestroy(QObject *Sender)
{
    TF_Consult_Form5::FormDestroy(Sender);
    liberarPrintForm();
}

void TF_RelatorioExportar::b_arquivoClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    auto *dialog = component<korva::ui::SaveDialog>(QStringLiteral("SaveDialog1"));
    // Cancelling the dialog keeps the path already in the field.
    if (dialog->execute())
        component<korva::ui::Edit>(QStringLiteral("caminho"))->setText(dialog->fileName());
}

void TF_RelatorioExportar::B_LocalizaClick(QObject *Sender)
{
    TF_Consult_Form5::B_LocalizaClick(Sender);
    auto *caminho = component<korva::ui::Edit>(QStringLiteral("caminho"));
    const QString path = caminho->text();
    if (path.isEmpty()) {
        korva::ui::messageBox(QStringLiteral("Não foi informado o caminho para salvar o arquivo. "
                                             "Por favor, verifique!"),
                              korva::ui::MessageKind::Information, korva::ui::MessageButtons::Ok);
        setActiveControl(caminho);
        return;
    }
    if (component<korva::ui::ComboBox>(QStringLiteral("cxComboFormaExportar"))->currentIndex()
        != 0) {
        // ".pdf" goes after the path as typed, even when it ends in ".pdf".
        F_Print_Form5->exportar_pdf(ppRelatorio, path + QStringLiteral(".pdf"));
    } else {
        F_Print_Form5->exportar_excel2(Q_Registro, path, ppRelatorio);
    }
}
