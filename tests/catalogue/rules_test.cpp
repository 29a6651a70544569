// The text rules of the catalogue: references, case changes, dates, numbers.
#include "catalogue/cards.h"
#include "catalogue/categories.h"
#include "catalogue/date_check.h"
#include "catalogue/long_date.h"
#include "platform/clock.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

TEST(BookReference, endings)
{
    // Four digits are a minimum, not a limit: 7 is padded to 0007, while 12345 keeps its five
    // digits.
    const std::pair<qint64, const char*> cases[] = {
        {0, "1012-0000"},    {7, "1012-0007"},     {9, "1012-0009"},   {10, "1012-0010"},
        {42, "1012-0042"},   {99, "1012-0099"},    {100, "1012-0100"}, {999, "1012-0999"},
        {1000, "1012-1000"}, {12345, "1012-12345"},
    };
    for (const auto& [classement, reference] : cases)
        EXPECT_EQ(book_reference(1012, classement), QString::fromLatin1(reference)) << classement;
}

TEST(CaseChanges, every_letter_accents_included)
{
    // Accented letters and the ligature change case too; digits, commas, spaces and hyphens pass
    // through unchanged.
    EXPECT_EQ(category_case(QStringLiteral("policiers étrangers, œuvres 1-b")), QStringLiteral("POLICIERS ÉTRANGERS, ŒUVRES 1-B"));
    EXPECT_EQ(sub_category_case(QStringLiteral("ÉCOLES ABC Œ")), QStringLiteral("écoles abc œ"));
}

TEST(LongDateText, french_words)
{
    // In these cases the weekday appears for real dates from 1970 to 2038 and is dropped on either
    // side. Leading zeros of the day go, so 07 gives 7. Month 13 has no name, which leaves two
    // spaces between day and year.
    const std::pair<const char*, const char*> cases[] = {
        {"25/12/2012", "Mardi 25 Décembre 2012"},
        {"07/03/2012", "Mercredi 7 Mars 2012"},
        {"01/01/1970", "Jeudi 1 Janvier 1970"},
        {"31/12/2038", "Vendredi 31 Décembre 2038"},
        {"25/12/2039", "25 Décembre 2039"},
        {"31/12/1969", "31 Décembre 1969"},
        {"01/01/1900", "1 Janvier 1900"},
        {"", ""},
        // Stored texts that escaped validation show what they can, without a weekday.
        {"29/02/2013", "29 Février 2013"},
        {"00/05/2013", "0 Mai 2013"},
        {"12/13/2012", "12  2012"},
        {"ab/cd/efgh", "0  0"},
        {"1/5", "0  0"},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(long_date_text(QString::fromUtf8(text)), QString::fromUtf8(words)) << text;
}

TEST(LongDateText, date_numbers_read_local_time_as_utc)
{
    // One minute before midnight UTC must still give the 25th; a conversion to local time would
    // give the 26th in zones east of UTC.
    const qint64 christmas = QDateTime(QDate(2012, 12, 25), QTime(23, 59), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(date_number_text(christmas), QStringLiteral("25/12/2012"));
    EXPECT_EQ(date_number_text(0), QStringLiteral("01/01/1970"));
}

TEST(CheckDateText, cases)
{
    // Today is fixed at 21 July 2013, which makes 21/07/2013 the latest date accepted and
    // 01/01/2014 a future one.
    set_clock_for_tests(QDateTime(QDate(2013, 7, 21), QTime(10, 0)));
    // The accepted rows include a day 00, 29 February of a common year and text after the date;
    // years start at 1000.
    const std::pair<const char*, bool> cases[] = {
        {"31/04/2013", false}, {"30/02/2013", false}, {"1/5/2013", false},  {"12-05-2013", false},
        {"01/13/2000", false}, {"32/01/2000", false}, {"01/01/0999", false}, {"01/01/2014", false},
        {"29/02/2013", true},  {"00/05/2013", true},  {"12/05/2013 vers midi", true}, {"21/07/2013", true},
        {"01/01/1000", true},  {"", false},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(check_date_text(QString::fromUtf8(text)) == 0, accepted) << text;
    // Zero means accepted, and each refusal has its own code: 6 for a future date, 5 for day 31 in
    // a 30-day month, 4 for 30 February, 1 for wrong separators.
    EXPECT_EQ(check_date_text(QStringLiteral("01/01/2014")), 6);
    EXPECT_EQ(check_date_text(QStringLiteral("31/04/2013")), 5);
    EXPECT_EQ(check_date_text(QStringLiteral("30/02/2013")), 4);
    EXPECT_EQ(check_date_text(QStringLiteral("12-05-2013")), 1);
    // The fixed time is taken off again, so that it does not carry over into later tests of the
    // same program.
    set_clock_for_tests(std::nullopt);
}

TEST(NumericValue, leading_digits)
{
    // Reading is decimal despite the leading zero and stops at the first other character. Text
    // that does not start with a digit gives 0, as a null string does, so 0 alone does not tell
    // them apart.
    EXPECT_EQ(numeric_value(QStringLiteral("01000")), 1000);
    EXPECT_EQ(numeric_value(QStringLiteral("1999 environ")), 1999);
    EXPECT_EQ(numeric_value(QStringLiteral("vers 1999")), 0);
    EXPECT_EQ(numeric_value(QString()), 0);
}

} // namespace
