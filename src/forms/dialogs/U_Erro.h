#pragma once

#include "ui/Form.h"

#include <QList>
#include <QPair>
#include <QPixmap>
#include <exception>

namespace korva::db {
class Query;
}

// The error dialog: every exception that leaves a handler of the module's
// windows ends in Translate. Errors of the online accounting checks
// ("CTB_ONLINE" in the message) list the recorded inconsistencies instead;
// any other error is shown in the module's language (the runtime's own texts
// translated, else what the database's message routine knows), and its raw
// text can be copied to the clipboard as technical information.
class TF_Erro : public korva::ui::Form
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);
    ~TF_Erro() override;

    // The raw message of the last error shown.
    QString mensagemTecnica() const { return sMensagemTecnica; }

    // The statements of the accounting-inconsistency path, as sent.
    static QString gravaInconsistenciaSql();
    static QString zeraInconsistenciaSql();
    static QString mensagemErroSql();

    // The artwork of the dialog.
    static QPixmap backgroundPicture(const QSize &size);
    static QPixmap warningPicture(const QSize &size);

    // The application-level exception handler (installed by DBSync).
    void Translate(QObject *Sender, const std::exception &E);

public slots:
    void SpeedButton1Click(QObject *Sender);
    void Copiarinformaestcnicas1Click(QObject *Sender);

private:
    // Shows the user's text; the raw message becomes the technical one.
    void mostrar(const QString &texto, const QString &mensagem);
    void mostrarInconsistencias();
    static void executar(const QString &statement);

    QString sMensagemTecnica;
    // While the dialog is shown: the errors still to show (user text, raw).
    bool m_mostrando = false;
    QList<QPair<QString, QString>> m_pendentes;
};

extern TF_Erro *F_Erro;
