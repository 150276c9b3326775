// The stored-integer rule: which texts convert, to what, and which are errors.
#include "core/UserError.h"
#include "storage/IntegerText.h"

#include <QTest>

#include <limits>

// Drives integerFromText and sensorPosFromText with tables of texts, one test call per row. Valid
// rows compare the converted value, invalid rows demand a UserError that quotes the text. Signed
// decimal must fit a qint32, while unsigned hex may use all 32 bits and is then read as a two's
// complement pattern. The last pair checks that a sensor position is the low byte of such an
// integer.
class TestIntegerText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void convertsValidTexts_data();
    void convertsValidTexts();
    void rejectsInvalidTexts_data();
    void rejectsInvalidTexts();
    void sensorPosKeepsLowEightBits_data();
    void sensorPosKeepsLowEightBits();
};

void TestIntegerText::convertsValidTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("value");

    QTest::newRow("decimal") << "300" << 300;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("leading space") << " 12" << 12;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("zero") << "0" << 0;
    // Longer than the ten digits of the largest qint32; the value decides the range, not the
    // length of the text.
    QTest::newRow("leading zeros") << "0000000000000000012" << 12;
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0x1F" << 31;
    QTest::newRow("x lower") << "x1f" << 31;
    QTest::newRow("0X mixed case") << "0X1f" << 31;
    QTest::newRow("X upper") << "XfF" << 255;
    // The sign stands before the prefix and negates the hex value: $10 is 16, so the result is
    // -16.
    QTest::newRow("negative dollar") << "-$10" << -16;
    QTest::newRow("spaces negative 0x") << "  -0x10" << -16;
    QTest::newRow("largest") << "2147483647" << std::numeric_limits<qint32>::max();
    QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<qint32>::min();
    QTest::newRow("hex largest positive") << "$7FFFFFFF" << std::numeric_limits<qint32>::max();
    // Without a sign, eight hex digits are a bit pattern: 4294967295 - 4294967296 = -1.
    QTest::newRow("hex pattern -1") << "$FFFFFFFF" << -1;
    QTest::newRow("hex pattern smallest") << "0x80000000" << std::numeric_limits<qint32>::min();
    // With a sign the magnitude is negated instead: 2147483648 becomes -2147483648, which just
    // fits.
    QTest::newRow("hex negative smallest") << "-$80000000" << std::numeric_limits<qint32>::min();
    QTest::newRow("hex leading zeros") << "$000000000FF" << 255;
}

void TestIntegerText::convertsValidTexts()
{
    QFETCH(QString, text);
    QFETCH(qint32, value);
    QCOMPARE(integerFromText(text), value);
}

void TestIntegerText::rejectsInvalidTexts_data()
{
    QTest::addColumn<QString>("text");

    // Spaces are skipped in front only, so the same space that passes in " 12" is an error here.
    QTest::newRow("trailing space") << "12 ";
    QTest::newRow("trailing letter") << "12a";
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("sign only") << "-";
    QTest::newRow("two signs") << "+-5";
    QTest::newRow("space after sign") << "- 5";
    // The skipping covers the space character, not other white space.
    QTest::newRow("tab before") << "\t12";
    QTest::newRow("prefix only $") << "$";
    QTest::newRow("prefix only 0x") << "0x";
    QTest::newRow("hex digit without prefix") << "1F";
    QTest::newRow("decimal point") << "12.0";
    QTest::newRow("inner space") << "1 2";
    // One above the largest qint32. Decimal does not wrap, although the same number written
    // 0x80000000 is accepted as a pattern.
    QTest::newRow("above int32") << "2147483648";
    QTest::newRow("below int32") << "-2147483649";
    QTest::newRow("far above") << "99999999999999999999999";
    QTest::newRow("hex above 32 bits") << "$100000000";
    // The magnitude is 2147483649, so the negated value is one below the smallest qint32.
    QTest::newRow("hex negative too small") << "-$80000001";
    // Unicode counts these as digits, so a check by QChar::isDigit would let them through; the
    // rule takes ASCII digits.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661\u0662");
    QTest::newRow("full-width digits") << QString::fromUtf8("\uFF11\uFF12");
}

void TestIntegerText::rejectsInvalidTexts()
{
    QFETCH(QString, text);
    try {
        // The result is dropped because returning at all is the failure.
        integerFromText(text);
        QFAIL("no error raised");
    } catch (const UserError& error) {
        // The text is quoted as it was given, spaces included; the empty text gives ''.
        QCOMPARE(QString::fromStdString(error.what()),
                 QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void TestIntegerText::sensorPosKeepsLowEightBits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sensorPos");

    // 300 = 256 + 44, and the 256 lies above the low byte.
    QTest::newRow("300") << "300" << 44;
    QTest::newRow("-1") << "-1" << 255;
    QTest::newRow("12") << "12" << 12;
    QTest::newRow("255") << "255" << 255;
    QTest::newRow("256") << "256" << 0;
    QTest::newRow("$1F") << "$1F" << 31;
    // The pattern is 0x80000000: its one set bit is the highest, so the low byte is 0.
    QTest::newRow("smallest") << "-2147483648" << 0;
    QTest::newRow("largest") << "2147483647" << 255;
}

void TestIntegerText::sensorPosKeepsLowEightBits()
{
    QFETCH(QString, text);
    QFETCH(int, sensorPos);
    QCOMPARE(int(sensorPosFromText(text)), sensorPos);
}

QTEST_GUILESS_MAIN(TestIntegerText)
#include "tst_integertext.moc"
