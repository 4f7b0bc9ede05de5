#include "buslib/busstack/CommandText.h"

#include <gtest/gtest.h>

using buslib::ParseBusCommand;

namespace {

struct ParseCase
{
    const char *text;
    const char *adresse, *befehl, *daten, *bereich, *datenbreitelog;
};

class CommandTextParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(CommandTextParse, TakesKeysInTheirOrder)
{
    const ParseCase &c = GetParam();
    const auto p = ParseBusCommand(QString::fromLatin1(c.text));
    EXPECT_EQ(p.Adresse, QString::fromLatin1(c.adresse));
    EXPECT_EQ(p.Befehl, QString::fromLatin1(c.befehl));
    EXPECT_EQ(p.Daten, QString::fromLatin1(c.daten));
    EXPECT_EQ(p.Bereich, QString::fromLatin1(c.bereich));
    EXPECT_EQ(p.DatenbreiteLog, QString::fromLatin1(c.datenbreitelog));

    // The send path's parse of the 8-bit text into a command that still
    // holds an earlier request's values gives the same eight fields.
    buslib::TBusCommand reused;
    for (QString *f : {&reused.Adresse, &reused.Befehl, &reused.Daten, &reused.Bereich, &reused.AdressbreiteLog,
                       &reused.AdressbreitePhys, &reused.DatenbreiteLog, &reused.DatenbreitePhys})
        *f = QStringLiteral("STALE");
    ParseBusCommand(QLatin1StringView(c.text), reused);
    EXPECT_EQ(reused.Adresse, p.Adresse);
    EXPECT_EQ(reused.Befehl, p.Befehl);
    EXPECT_EQ(reused.Daten, p.Daten);
    EXPECT_EQ(reused.Bereich, p.Bereich);
    EXPECT_EQ(reused.AdressbreiteLog, p.AdressbreiteLog);
    EXPECT_EQ(reused.AdressbreitePhys, p.AdressbreitePhys);
    EXPECT_EQ(reused.DatenbreiteLog, p.DatenbreiteLog);
    EXPECT_EQ(reused.DatenbreitePhys, p.DatenbreitePhys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTextParse,
    ::testing::Values(
        ParseCase{"ADRESSE=0010;BEFEHL=03;BEREICH=0002;", "0010", "03", "", "0002", ""},
        // keys and values are upper-cased first
        ParseCase{"befehl=03;adresse=0010;", "0010", "03", "", "", ""},
        // DATEN behind a width key is found inside that key; the "=" is skipped unchecked
        ParseCase{"BEFEHL=03;DATENBREITELOG=1;DATEN=0001;", "", "03", "REITELOG=1", "", ""},
        ParseCase{"DATEN=0001;DATENBREITELOG=1;BEFEHL=06;", "", "06", "0001", "", "1"},
        // a value runs to the end without a closing ";"
        ParseCase{"BEFEHL=03;ADRESSE=D100", "D100", "03", "", "", ""},
        // a key at the very end has an empty value
        ParseCase{"BEREICH=01;BEFEHL", "", "", "", "01", ""},
        // a key followed by one character only has an empty value too
        ParseCase{"BEREICH=01;BEFEHL=", "", "", "", "01", ""},
        // a value with a character outside ASCII is upper-cased as a whole text
        ParseCase{"BEFEHL=03;DATEN=\xe4\xdf;", "", "03", "\xc4SS", "", ""},
        ParseCase{"", "", "", "", "", ""}));

TEST(ReplyTextTest, HasAllEightFieldsInOrder)
{
    EXPECT_EQ(buslib::ReplyText("D100", "03", "00 2A ", "01"),
              "Adresse=D100;Befehl=03;Daten=00 2A ;Bereich=01;Adressbreitelog=;Datenbreitelog=;Adressbreitephys=;"
              "Datenbreitephys=;");
}

} // namespace
