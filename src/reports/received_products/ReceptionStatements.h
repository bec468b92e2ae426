// Statement texts of the received-products report form that its code builds
// (the report and company queries live in the stored form definition).
#pragma once

#include <QString>
#include <QStringList>

// Name of a reception's supplier (17 lines).
inline QStringList ReceptionNameStatement()
{
    // The outer join keeps a reception whose supplier row is missing: it returns one row with a
    // null nome. The EXISTS asks for at least one row in either item table, so a reception with no
    // items returns no row at all.
    return {
        QStringLiteral(" SELECT /*PRG #7179*/ e.nome "),
        QStringLiteral("   FROM korva_ven.recepcao_produto p "),
        QStringLiteral("       ,korva_ven.entidade e "),
        QStringLiteral("  WHERE p.id_entidade = e.id_entidade(+) "),
        QStringLiteral("    AND p.codigo_empresa = :codigo_empresa "),
        QStringLiteral("    AND p.id_recepcao_produto = :id_recepcao_produto "),
        QStringLiteral("    AND EXISTS (SELECT 1 "),
        QStringLiteral("                  FROM korva_ven.item_recepcao_produto i "),
        QStringLiteral("                      ,korva_ven.recepcao_produto r "),
        QStringLiteral("                 WHERE i.id_recepcao_produto = r.id_recepcao_produto "),
        QStringLiteral("                   AND r.id_recepcao_produto = p.id_recepcao_produto "),
        QStringLiteral("          UNION  "),
        QStringLiteral("               SELECT 1 "),
        QStringLiteral("                 FROM korva_ven.item_recepcao_material i "),
        QStringLiteral("                      ,korva_ven.recepcao_produto r "),
        QStringLiteral("                WHERE i.id_recepcao_produto = r.id_recepcao_produto "),
        QStringLiteral("                  AND r.id_recepcao_produto = p.id_recepcao_produto )")
    };
}

// Pieces of the one-line reception lookup statement, joined around the
// company code and the two quoted dates.
inline QString ReceptionLookupHead()
{
    // Ends right after the equals sign, so the company code has to be the next piece. Receptions
    // without a matching supplier are still listed, with an empty name.
    return QStringLiteral(
        " SELECT /*PRG #7867*/ p.id_recepcao_produto \"Recepção Produto\"        ,p.id_entidade "
        "\"Fornecedor\"        ,e.nome \"Razão Social\"        ,p.data_recepcao \"Data Recepção\"  "
        "      ,p.numero_nota_entrada \"Nota Entrada\"    FROM korva_ven.recepcao_produto p        "
        ",korva_ven.entidade e  WHERE p.id_entidade = e.id_entidade(+)    AND p.codigo_empresa = ");
}
inline QString ReceptionLookupPeriod()
{
    // The leading blanks keep the keyword apart from the number before it: company 3 gives
    // "p.codigo_empresa = 3   AND p.data_recepcao between ". BETWEEN includes both bounds.
    return QStringLiteral("   AND p.data_recepcao between ");
}
inline QString ReceptionLookupAnd()
{
    // Blanks on both sides, because the neighbouring pieces are the two dates and bring none of
    // their own.
    return QStringLiteral(" and ");
}
inline QString ReceptionLookupTail()
{
    // Repeats the item test of ReceptionNameStatement, so a reception offered in the list is also
    // found when its name is looked up for the same company. Change both together. The highest
    // reception number comes first.
    return QStringLiteral(
        "   AND EXISTS (SELECT 1                  FROM korva_ven.item_recepcao_produto i           "
        "           ,korva_ven.recepcao_produto r                 WHERE i.id_recepcao_produto = "
        "r.id_recepcao_produto                   AND r.id_recepcao_produto = p.id_recepcao_produto "
        "                 UNION                  SELECT 1                   FROM "
        "korva_ven.item_recepcao_material i                       ,korva_ven.recepcao_produto r    "
        "              WHERE i.id_recepcao_produto = r.id_recepcao_produto                    AND "
        "r.id_recepcao_produto = p.id_recepcao_produto )  ORDER BY p.id_recepcao_produto DESC ");
}
