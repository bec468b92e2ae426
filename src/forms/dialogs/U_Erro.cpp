/*
 * Presents an exception to the user, either as text in a modal dialog or as a list of accounting
 * inconsistencies. The constructor installs a handler that leads to Translate, which chooses the
 * path by a marker in the message. Ordinary errors pass one at a time through mostrar, and those
 * arriving meanwhile wait in m_pendentes while m_mostrando is true. Marked errors go to
 * mostrarInconsistencias, which records, lists and then clears. The raw message kept by mostrar is
 * what the copy command later puts on the clipboard.
 */
#include "U_Erro.h"

#include "U_ProcessarContabilizacaoInconsistencia.h"
#include "datamodule/ErrorDialogHandler.h"
#include "datamodule/U_Datamodule_Library.h"
#include "datamodule/UserErrors.h"

#include "db/Query.h"
#include "ui/Application.h"
#include "ui/Display.h"
#include "ui/Editors.h"
#include "ui/Messages.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <memory>

TF_Erro *F_Erro = nullptr;

namespace {

const char kMarker[] = "CTB_ONLINE";

const QColor kBlue(0x1f, 0x4e, 0x9c);
const QColor kDarkBlue(0x0b, 0x24, 0x5b);

QString messageOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The memo's text as a list of lines returns it: every line ended by CR LF.
QString memoText(const korva::ui::Memo *memo)
{
    QString plain = memo->toPlainText();
    if (plain.isEmpty())
        return {};
    // One final line feed is dropped so that split does not yield an extra empty line: "a\nb\n"
    // and "a\nb" both return "a\r\nb\r\n".
    if (plain.endsWith(QLatin1Char('\n')))
        plain.chop(1);
    QString text;
    for (const QString &line : plain.split(QLatin1Char('\n')))
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

TF_Erro::TF_Erro(QWidget *parent)
    : korva::ui::Form(parent)
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    loadDefinition(QStringLiteral("TF_Erro"));
    component<korva::ui::Image>(QStringLiteral("Image1"))
        ->setPicture(backgroundPicture(QSize(479, 209)));
    component<korva::ui::Image>(QStringLiteral("Image2"))
        ->setPicture(warningPicture(QSize(48, 49)));

    // The handler outlives nothing: once the dialog is gone, errors go to the plain box.
    QPointer<TF_Erro> self(this);
    // The handler stays installed after the form is destroyed, so it holds a QPointer, which
    // becomes null by itself, and not a bare this.
    korva::module::setErrorDialogHandler([self](QObject *sender, const std::exception &error) {
        if (self)
            self->Translate(sender, error);
        else
            korva::ui::showPlainError(error);
    });
}

TF_Erro::~TF_Erro()
{
    if (F_Erro == this)
        F_Erro = nullptr;
}

QString TF_Erro::gravaInconsistenciaSql()
{
    // The pieces are joined without line breaks; the leading spaces of the second one keep BEGIN
    // apart from the routine's name.
    return QStringLiteral("BEGIN")
        + QStringLiteral("  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;")
        + QStringLiteral("END;");
}

QString TF_Erro::zeraInconsistenciaSql()
{
    return QStringLiteral("BEGIN")
        + QStringLiteral("  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;")
        + QStringLiteral("  DELETE KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;")
        + QStringLiteral("END;");
}

QString TF_Erro::mensagemErroSql()
{
    return korva::module::messageRoutineSql();
}

void TF_Erro::executar(const QString &statement)
{
    korva::db::Query q;
    q.setDatabaseName(DataBaseName);
    q.setSqlText(statement);
    q.execSql();
}

void TF_Erro::Translate(QObject *Sender, const std::exception &E)
{
    Q_UNUSED(Sender);
    const QString mensagem = messageOf(E);
    // Tested before m_mostrando, so a marked error is never queued: its list opens even while the
    // text dialog is up.
    if (mensagem.contains(QLatin1String(kMarker), Qt::CaseSensitive)) {
        mostrarInconsistencias();
        return;
    }

    // An error that arrives while the dialog is shown (a second failing
    // handler run from its loop) waits for its turn; the running call shows
    // it after the current one, so every handler returns.
    // The user's text is settled now, while the error's kind is known.
    const korva::module::UserText texto
        = korva::module::userError(E, korva::module::ErrorPath::Window);
    if (m_mostrando) {
        m_pendentes.append({ texto.text, mensagem });
        return;
    }
    m_mostrando = true;
    // The form can be destroyed while its modal loop runs. Both Reset and the loop below ask this
    // pointer before they touch a member again.
    QPointer<TF_Erro> self(this);
    struct Reset
    {
        QPointer<TF_Erro> &form;
        ~Reset()
        {
            if (form)
                form->m_mostrando = false;
        }
    } reset { self };

    QPair<QString, QString> proxima { texto.text, mensagem };
    // If B and C fail while A is shown, both are queued; closing A shows B, then C, in order of
    // arrival. m_mostrando stays true throughout, so an error raised during B joins the end of the
    // queue and does not open a nested dialog.
    for (;;) {
        mostrar(proxima.first, proxima.second);
        if (!self || m_pendentes.isEmpty())
            break;
        proxima = m_pendentes.takeFirst();
    }
}

void TF_Erro::mostrar(const QString &texto, const QString &mensagem)
{
    sMensagemTecnica = mensagem;
    auto *memo = component<korva::ui::Memo>(QStringLiteral("Memo1"));
    QString exibido = texto;
    exibido.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(exibido);

    // Centre minus half the size gives the top left corner: with 1920 by 1040 pixels available
    // from the origin, a 479 by 209 dialog goes to 959 - 239 = 720 and 519 - 104 = 415.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setActiveControl(memo);
    showModal();
}

void TF_Erro::mostrarInconsistencias()
{
    // Outside the try block: when recording throws, no list is shown and the clearing statement
    // does not run.
    executar(gravaInconsistenciaSql());

    std::exception_ptr failure;
    TF_ProcessarContabilizacaoInconsistencia *lista = nullptr;
    try {
        lista = CreateForm<TF_ProcessarContabilizacaoInconsistencia>();
        korva::db::Query *q = lista->Q_Inconsistencia();
        // Closed first so that open reads the rows again, including those just recorded, even if
        // loading the form had already opened the query.
        q->close();
        q->open();
        if (!q->isEmpty())
            lista->showModal();
    } catch (...) {
        // Kept until the list is deleted and the records are cleared, then rethrown. An exception
        // from the clearing itself leaves at once and takes its place.
        failure = std::current_exception();
    }
    delete lista;
    // The recorded inconsistencies are cleared whatever happened above.
    executar(zeraInconsistenciaSql());
    if (failure)
        std::rethrow_exception(failure);
}

void TF_Erro::SpeedButton1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    setModalResult(mrOk);
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    const QStringList linhas {
        QStringLiteral("****** Mensagem Exibida ******"),
        memoText(component<korva::ui::Memo>(QStringLiteral("Memo1"))),
        QString(),
        QStringLiteral("****** Mensagem Técnica ******"),
        sMensagemTecnica,
    };
    QString texto;
    // memoText already ends its lines with CR LF and the loop adds another, so a displayed "Erro"
    // is followed by two blank lines before the second heading: one from this doubling, one from
    // the empty entry.
    for (const QString &l : linhas)
        texto += l + QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(texto);
}

QPixmap TF_Erro::backgroundPicture(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const int band = 110;
    p.fillRect(QRect(0, 0, band, size.height()), kBlue);
    // A lighter stripe where the band meets the white field.
    p.fillRect(QRect(band, 0, 3, size.height()), kBlue.lighter(160));
    p.setPen(QPen(kBlue, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline drawn by drawRect reaches one pixel beyond the given width and height,
    // hence the minus 1 to keep it inside the picture.
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));

    // The product's name runs up the band.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(34);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.save();
    // After the turn, x runs up the picture and y runs right. For 479 by 209 the origin is (67,
    // 193), so the text rectangle covers x 27 to 75, within the band of 110, and y from 193 up to
    // 16.
    p.translate(band / 2 + 12, size.height() - 16);
    p.rotate(-90);
    p.drawText(QRect(0, -40, size.height() - 32, 48), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Korva"));
    p.restore();
    return pm;
}

QPixmap TF_Erro::warningPicture(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves a margin of one pixel for the smoothed edge. A size of 48 by 49 gives d = 46, a
    // centre of (24, 24) and a unit u of about 3.83, so the mark scales with the disc.
    const qreal d = qMin(size.width(), size.height()) - 2;
    const QRectF disc(1, 1, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(kDarkBlue);
    p.drawEllipse(disc);

    // The exclamation mark: a tapering bar and a dot.
    const QPointF c = disc.center();
    const qreal u = d / 12.0;
    QPainterPath bar;
    bar.moveTo(c.x() - 1.2 * u, c.y() - 4.2 * u);
    bar.lineTo(c.x() + 1.2 * u, c.y() - 4.2 * u);
    bar.lineTo(c.x() + 0.6 * u, c.y() + 1.6 * u);
    bar.lineTo(c.x() - 0.6 * u, c.y() + 1.6 * u);
    bar.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bar);
    p.drawEllipse(QPointF(c.x(), c.y() + 3.4 * u), 0.9 * u, 0.9 * u);
    return pm;
}
