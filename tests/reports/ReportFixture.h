#pragma once

// One reception of company 1 on 10/03/2031, away from the sample data's
// period: a product with a 120-character description of wide letters and two
// items that sum to 1,234.568 kg and 1,000 pieces in 2 boxes.

#include "PgTest.h"

#include <QDate>

namespace korva::test {

inline const QDate kFixtureFrom(2031, 3, 1);
inline const QDate kFixtureTo(2031, 3, 31);
inline const QString kWideDescription(120, QLatin1Char('W'));

inline void dropReportFixture()
{
    psql(QStringLiteral(
        "delete from korva_ven.item_recepcao_produto where id_recepcao_produto = 915001;"
        "delete from korva_ven.recepcao_produto where id_recepcao_produto = 915001;"
        "delete from korva_ven.produto where sequencial_produto = 915001;"));
}

inline void createReportFixture()
{
    dropReportFixture();
    psql(QStringLiteral(
        "insert into korva_ven.produto values (915001, 'W120', repeat('W', 120),"
        "  (select min(codigo_material) from korva_mat.material));"
        "insert into korva_ven.recepcao_produto values (915001, 1, null, '2031-03-10', 'E', null);"
        "insert into korva_ven.item_recepcao_produto values"
        "  (915001, 915001, 915001, 617.284, 500), (915002, 915001, 915001, 617.284, 500);"));
}

} // namespace korva::test
