// Display formats of numbers and date-times with the locale's separators.
#include "report/DisplayFormat.h"

#include <QtTest>

using namespace korva::report;

class TestDisplayFormat : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *loc, const char *fmt, double v, const char *out) {
            QTest::addRow("%s %s %g", loc, fmt, v) << loc << fmt << v << QString::fromUtf8(out);
        };
        row("pt_BR", "#,0.0;-#,0.0", 1234.5, "1.234,5");
        row("pt_BR", "#,0.0;-#,0.0", -1234.56, "-1.234,6");
        row("pt_BR", "#,0.0;-#,0.0", 1234567.04, "1.234.567,0");
        row("pt_BR", "#,0.0;-#,0.0", 0.04, "0,0");
        row("pt_BR", "#,0.0;-#,0.0", -0.04, "0,0"); // rounds to zero: no minus
        row("pt_BR", "#,0.000;-#,0.000", 1500.25, "1.500,250");
        row("pt_BR", "#,0.000;-#,0.000", -0.0005, "-0,001"); // half away from zero
        row("pt_BR", "#,0.000;-#,0.000", 999.9995, "1.000,000");
        row("pt_BR", "Total:,0", 1234, "Total:1.234");
        row("pt_BR", "Total:,0", 0, "Total:0");
        row("pt_BR", "0", 12.5, "13");
        row("pt_BR", "0", -7, "-7");
        row("pt_BR", "#,0", 999, "999");
        row("pt_BR", "#,0", 1000, "1.000");
        row("pt_BR", "#,0", -1000000, "-1.000.000");
        row("pt_BR", "0.00;(0.00);'zero'", -3.5, "(3,50)");
        row("pt_BR", "0.00;(0.00);'zero'", 0, "zero");
        row("pt_BR", "#.##", 0.5, ",5");
        row("pt_BR", "", 1234.5, "1234,5"); // no format: as the field shows it
        row("en_US", "#,0.0;-#,0.0", 1234.5, "1,234.5");
        row("en_US", "#,0.000;-#,0.000", -1234567.8915, "-1,234,567.892");
        row("en_US", "Total:,0", 1234567, "Total:1,234,567");
        row("en_US", "0", 0.4, "0");
        row("en_US", "#,0", 12345.6, "12,346");
        row("en_US", "", 0.1, "0.1");
    }
    void numbers()
    {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatFloat(value, format, QLocale(locale)), expected);
    }

    void dateTimes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << "dd/mm/yyyy"
                              << "05/03/2026";
        QTest::newRow("date and minutes") << "dd/mm/yyyy hh:mm"
                                          << "05/03/2026 07:09";
        QTest::newRow("nn minutes") << "d/m/yy hh:nn:ss"
                                    << "5/3/26 07:09:04";
        QTest::newRow("quoted") << "'dia' dd"
                                << "dia 05";
    }
    void dateTimes()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        const QDateTime dt(QDate(2026, 3, 5), QTime(7, 9, 4));
        QCOMPARE(formatDateTime(dt, format), expected);
    }
};

QTEST_GUILESS_MAIN(TestDisplayFormat)
#include "tst_display_format.moc"
