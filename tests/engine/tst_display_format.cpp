// Display formats of numbers and date-times with the locale's separators.
#include "engine/DisplayFormat.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace korva::report;

// Both tests are table-driven: Qt calls the _data slot first, then runs the slot of the same name
// once for each row.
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
        // Taking the value as double turns integer literals such as 1234 into the type of the
        // "value" column, which QFETCH requires to match.
        auto row = [](const char *loc, const char *fmt, double v, const char *out) {
            QTest::addRow("%s %s %g", loc, fmt, v) << loc << fmt << v << QString::fromUtf8(out);
        };
        // In a format the comma asks for grouping and the point marks the decimals; the locale
        // decides which characters are printed. A semicolon separates the section for negative
        // values.
        row("pt_BR", "#,0.0;-#,0.0", 1234.5, "1.234,5");
        row("pt_BR", "#,0.0;-#,0.0", -1234.56, "-1.234,6");
        row("pt_BR", "#,0.0;-#,0.0", 1234567.04, "1.234.567,0");
        row("pt_BR", "#,0.0;-#,0.0", 0.04, "0,0");
        row("pt_BR", "#,0.0;-#,0.0", -0.04, "0,0"); // rounds to zero: no minus
        row("pt_BR", "#,0.000;-#,0.000", 1500.25, "1.500,250");
        row("pt_BR", "#,0.000;-#,0.000", -0.0005, "-0,001"); // half away from zero
        row("pt_BR", "#,0.000;-#,0.000", 999.9995, "1.000,000");
        // Characters that are not format symbols are copied through, here in front of the digits.
        row("pt_BR", "Total:,0", 1234, "Total:1.234");
        row("pt_BR", "Total:,0", 0, "Total:0");
        // A tie goes away from zero: 12.5 gives 13, not the even 12.
        row("pt_BR", "0", 12.5, "13");
        // With a single section a negative value gets its minus sign automatically.
        row("pt_BR", "0", -7, "-7");
        row("pt_BR", "#,0", 999, "999");
        row("pt_BR", "#,0", 1000, "1.000");
        row("pt_BR", "#,0", -1000000, "-1.000.000");
        // A negative section supplies its own sign, so the parentheses replace the minus. The
        // third section is used for zero, with its quotes removed.
        row("pt_BR", "0.00;(0.00);'zero'", -3.5, "(3,50)");
        row("pt_BR", "0.00;(0.00);'zero'", 0, "zero");
        // "#" prints a digit only where there is one, so both the leading zero and the second
        // decimal disappear.
        row("pt_BR", "#.##", 0.5, ",5");
        row("pt_BR", "", 1234.5, "1234,5"); // no format: as the field shows it
        row("en_US", "#,0.0;-#,0.0", 1234.5, "1,234.5");
        row("en_US", "#,0.000;-#,0.000", -1234567.8915, "-1,234,567.892");
        row("en_US", "Total:,0", 1234567, "Total:1,234,567");
        row("en_US", "0", 0.4, "0");
        row("en_US", "#,0", 12345.6, "12,346");
        row("en_US", "", 0.1, "0.1");
        // Exact ties at the 16th significant digit round up, as the 15-digit
        // form is taken first; values that are near ties round to nearest.
        row("pt_BR", "0", 123456789012345.5, "123456789012346");
        row("pt_BR", "0", 1234567890123455.0, "1234567890123460");
        row("en_US", "#,0.0", 12345678901234.25, "12,345,678,901,234.3");
        row("en_US", "0.00000000000000000000", 2.384185791015625e-7, "0.00000023841857910156");
        // As a double 1.005 lies slightly below the tie and would give 1.00; its 15-digit form is
        // exactly 1.005, which rounds up to 1.01.
        row("en_US", "#,0.00", 1.005, "1.01");
        row("en_US", "#,0.00", 0.045, "0.05");
        // Carries through every digit, into the grouping and the sign.
        row("pt_BR", "#,0.0;-#,0.0", -99.95, "-100,0");
        // The carry adds an eighth digit and with it a new group.
        row("pt_BR", "#,0.0;-#,0.0", 9999999.95, "10.000.000,0");
        row("pt_BR", "#,0.0;-#,0.0", -0.05, "-0,1");
        // Negative zero must not show its sign bit.
        row("pt_BR", "#,0.0;-#,0.0", -0.0, "0,0");
        row("pt_BR", "#,0", 1e20, "100.000.000.000.000.000.000");
        // The smallest positive double still has to come out as a plain zero.
        row("en_US", "0.000", 5e-324, "0.000");
        row("en_US", "0.##########", 1.0 / 3, "0.3333333333");
        row("en_US", "#,0.000;(#,0.0)", -1234.56, "(1,234.6)"); // negative section's decimals
        // The group separator here is the typographic apostrophe from Qt's locale data, not the
        // ASCII one.
        row("de_CH", "#,0.00", 1234567.891, "1’234’567.89");
        // Values that are not finite bypass the format and the locale.
        row("pt_BR", "#,0.0", std::nan(""), "nan");
        row("pt_BR", "#,0.0", -std::numeric_limits<double>::infinity(), "-inf");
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
        // After a day "mm" is the month; after "hh:" in the next row it is the minutes.
        QTest::newRow("date") << "dd/mm/yyyy"
                              << "05/03/2026";
        QTest::newRow("date and minutes") << "dd/mm/yyyy hh:mm"
                                          << "05/03/2026 07:09";
        QTest::newRow("nn minutes") << "d/m/yy hh:nn:ss"
                                    << "5/3/26 07:09:04";
        // Without the quotes the d in "dia" would be read as a day field.
        QTest::newRow("quoted") << "'dia' dd"
                                << "dia 05";
    }
    void dateTimes()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // Day 5, month 3, hour 7, minute 9 and second 4 all differ, so fields that change places
        // show up. Each has one digit, which also tests the padding.
        const QDateTime dt(QDate(2026, 3, 5), QTime(7, 9, 4));
        QCOMPARE(formatDateTime(dt, format), expected);
    }
};

QTEST_GUILESS_MAIN(TestDisplayFormat)
#include "tst_display_format.moc"
