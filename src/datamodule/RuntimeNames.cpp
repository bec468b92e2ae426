/*
 * Gathers the names particular to this module and hands them to the general database, user
 * interface and sheet code through setters; handNamesToRuntime passes them on in one call.
 */
#include "RuntimeNames.h"

#include "sheet/QueryExport.h"
#include "ui/Localizer.h"

namespace korva::module {

korva::db::TranslatorConfig translatorNames()
{
    korva::db::TranslatorConfig c;
    c.packages = { QStringLiteral("pkg_korva"), QStringLiteral("pkg_erro"),
                   QStringLiteral("pkg_inconsistencia_contabil") };
    c.bareRoutines = { QStringLiteral("sysdate"), QStringLiteral("get_empresa") };
    return c;
}

void handNamesToRuntime()
{
    korva::db::TranslatorConfig::setStandard(translatorNames());
    korva::ui::Localizer::setFileName(QStringLiteral("traducaodevexpress.ini"));
    korva::sheet::setDefaultSheetName(QStringLiteral("Relatório"));
}

} // namespace korva::module
