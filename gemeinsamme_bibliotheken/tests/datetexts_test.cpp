/*
 * Checks that dates and times turn into text, and text back into dates and times, according to the
 * program's default locale. The conversion functions take no locale argument, so the tests install
 * one through a scope object first, which restores the previous locale when it goes out of scope.
 * Reading gives an optional, and text that cannot be read leaves it empty. The German and American
 * tests pin exact forms, while a loop over further locales checks that written values read back
 * unchanged.
 */
#include "gemeinsamme_bibliotheken/text/DateTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace DateTexts;

namespace {

// Sets the program's default locale for one test and puts the old one back.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(FOld); }

private:
    // QLocale's default constructor takes the current default, and members are initialised before
    // the constructor body, so this already holds the old locale when setDefault replaces it.
    QLocale FOld;
};

} // namespace

TEST(DateTexts, GermanForms)
{
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DateToText(QDate(2027, 1, 5)), "05.01.2027");
    EXPECT_EQ(TimeToText(QTime(14, 3, 9)), "14:03:09");
    EXPECT_EQ(TextToDate("05.01.2027"), QDate(2027, 1, 5));
    EXPECT_EQ(TextToDate("5.1.2027"), QDate(2027, 1, 5));
    EXPECT_EQ(TextToDate(" 29.02.2028 "), QDate(2028, 2, 29));
    EXPECT_EQ(TextToTime("14:03:09"), QTime(14, 3, 9));
    EXPECT_EQ(TextToTime("14:03"), QTime(14, 3, 0));
    EXPECT_EQ(TextToTime("00:00:00"), QTime(0, 0, 0));
}

TEST(DateTexts, UnreadableTextsGiveNothing)
{
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // 05.01.27 fails for its two-digit year and 29.02.2027 because 2027 is no leap year;
    // 29.02.2028 is read in the test above.
    for (const char *text : {"", "   ", "05.01.27", "32.01.2027", "29.02.2027", "05/01/2027", "2027-01-05",
                             "05.01.2027x", "heute"})
        EXPECT_FALSE(TextToDate(text).has_value()) << text;
    for (const char *text : {"", "25:00:00", "14:60", "14.03.09", "14", "14:03:09 Uhr", "abc"})
        EXPECT_FALSE(TextToTime(text).has_value()) << text;
}

// Whatever the locale, the texts written are read back to the same values,
// carry no zone and a four-digit year.
TEST(DateTexts, RoundTripInOtherLocales)
{
    const QDate dates[] = {QDate(2027, 1, 5), QDate(1999, 12, 31), QDate(2000, 2, 29)};
    // Midnight and 12:00:01 must come back as hours 0 and 12 even where the locale writes a
    // 12-hour clock with AM and PM.
    const QTime times[] = {QTime(0, 0, 0), QTime(9, 5, 7), QTime(12, 0, 1), QTime(23, 59, 59)};
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::Japanese, QLocale::Japan),
                                  QLocale(QLocale::Chinese, QLocale::China), QLocale::c()}) {
        DefaultLocale scope(locale);
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_FALSE(TimeFormat().contains(u't'));
        EXPECT_EQ(TimeFormat(), TimeFormat().trimmed());
        for (const QDate &d : dates) {
            const QString text = DateToText(d);
            EXPECT_TRUE(text.contains(QString::number(d.year()))) << text.toStdString();
            EXPECT_EQ(TextToDate(text), d) << text.toStdString();
        }
        for (const QTime &t : times) {
            const QString text = TimeToText(t);
            EXPECT_EQ(TextToTime(text), t) << text.toStdString();
        }
    }
}

TEST(DateTexts, UnitedStatesForms)
{
    DefaultLocale us(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DateToText(QDate(2027, 1, 5)), "1/5/2027");
    EXPECT_EQ(TimeToText(QTime(14, 3, 9)), "2:03:09 PM");
    // Seconds may be left out when reading and count as 0, although the written form carries them.
    EXPECT_EQ(TextToTime("2:03 PM"), QTime(14, 3, 0));
    EXPECT_FALSE(TextToDate("1/5/27").has_value());
}
