// Loans that chase themselves: the message to each borrower late, its .eml file and its mail
// link read back, the calendar of due dates read back as a calendar program reads it.
#include "catalogue/base.h"
#include "catalogue/reminders.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/sample_base.h"

#include <QMap>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrlQuery>

namespace {

// Noon UTC again, so that differences between two of these values are whole days and the delays
// below come out exact.
qint64 day(int d, int m, int y) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(); }

// Adds to the common fixture a base whose loans are late, returned or still within their time.
class Reminders : public CatalogueTest {
protected:
    QString base_with_loans();
};

// Philippe has two books late and returned a third; Amélie one, with a title full of signs; Marie
// one that is not late yet.
QString Reminders::base_with_loans()
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Quotes, comma, semicolon and backslash each have a meaning in mail headers or calendar
    // texts, so this title shows whether they are escaped. The doubled backslash is a single one
    // in the base.
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre = 'Le \"Rouge\", le Noir; tome 1\\2' WHERE id = 5"));
    // The rows are numbered in the order written, and the tests rely on it: pretref 1 and 2 are
    // Philippe's open loans, 3 the returned one, 4 Amélie's, 5 Marie's. %1 stands twice, and one
    // arg() call fills both places.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB) VALUES "
                                      "(1, 'Philippe', %1, NULL), (4, 'Philippe', %2, NULL), (3, 'Philippe', %1, %3), "
                                      "(5, 'Amélie', %4, NULL), (2, 'Marie', %5, NULL)")
                           .arg(day(1, 6, 2013))
                           .arg(day(10, 6, 2013))
                           .arg(day(2, 6, 2013))
                           .arg(day(1, 5, 2013))
                           .arg(day(15, 7, 2013)));
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(open_current_base(base));
    return base;
}

TEST_F(Reminders, each_borrower_late_gets_their_books_in_the_words_of_the_template)
{
    const QString base = base_with_loans();
    // With 30 days allowed, a loan of 1 June is due on 1 July and is 20 days late on the 21st.
    // That of 10 June is 11 days late, that of 1 May 51, while that of 15 July has until 14
    // August.
    const std::vector<ChasedLoan> late = late_loans(day(21, 7, 2013), 30);
    EXPECT_EQ(borrowers_of(late), (QStringList{"Amélie", "Philippe"})); // Marie is not late, the returned book is not counted
    const QDate today(2013, 7, 21);
    // Each case gives a borrower, a template and the text expected from it; a null body stands for
    // a borrower with nothing late. The two books of Philippe also show the elision: "de Victor
    // Hugo" but "d'Émile Zola".
    const struct {
        const char* borrower;
        ReminderTemplate chosen;
        const char* subject;
        const char* body;
    } cases[] = {
        {"Philippe", {"Mes livres, #emprunteur#", "#emprunteur#, le #date# :\n#livres#\nMerci"}, "Mes livres, Philippe",
         "Philippe, le 21/07/2013 :\n- « Les Misérables » de Victor Hugo, prêté le 01/06/2013 (20 jours de retard)\n"
         "- « L'Assommoir » d'Émile Zola, prêté le 10/06/2013 (11 jours de retard)\nMerci"},
        {"Amélie", {"#livres#", "#livres#"}, // a subject stays one line
         "- « Le \"Rouge\", le Noir; tome 1\\2 » de Victor Hugo, prêté le 01/05/2013 (51 jours de retard)",
         "- « Le \"Rouge\", le Noir; tome 1\\2 » de Victor Hugo, prêté le 01/05/2013 (51 jours de retard)"},
        {"Marie", default_reminder_template(), "Les livres que je vous ai prêtés", nullptr},
    };
    for (const auto& c : cases) {
        const Reminder r = reminder_for(QString::fromUtf8(c.borrower), late, c.chosen, today);
        EXPECT_EQ(r.subject, QString::fromUtf8(c.subject)) << c.borrower;
        if (c.body)
            EXPECT_EQ(r.body, QString::fromUtf8(c.body)) << c.borrower;
        else
            EXPECT_TRUE(r.pretrefs.empty()) << c.borrower; // nothing late: nothing to say
    }
    const Reminder philippe = reminder_for(QStringLiteral("Philippe"), late, default_reminder_template(), today);
    EXPECT_TRUE(philippe.body.startsWith(QStringLiteral("Bonjour Philippe,\n\n")));
    // The reminder carries the numbers of the loans it speaks of, and remember_reminder records
    // its date against them.
    EXPECT_EQ(philippe.pretrefs, (std::vector<qint64>{1, 2}));

    // A book returned since the loans were read is not in the next message.
    exec_on_file(base, QStringLiteral("UPDATE pret SET pretdateB = %1 WHERE pretref = 1").arg(day(20, 7, 2013)));
    // The loans are read again from the base; the list in late was taken before the return and
    // still holds loan 1.
    const Reminder after = reminder_for(QStringLiteral("Philippe"), late_loans(day(21, 7, 2013), 30), default_reminder_template(), today);
    EXPECT_EQ(after.pretrefs, std::vector<qint64>{2});

    // Reminded 6 days ago: asked about; 7 days ago: not; each loan knows its last reminder.
    remember_reminder(base, philippe, QDate(2013, 7, 14));
    // From 14 to 21 July is 7 days, just past the limit, so there is no date to warn about.
    EXPECT_EQ(reminded_lately(base, after.pretrefs, today), std::nullopt);
    // This second reminder covers loan 2 only. Loan 1 therefore keeps the 14th, as checked below,
    // and the 15th, 6 days back, counts as recent.
    remember_reminder(base, after, QDate(2013, 7, 15));
    EXPECT_EQ(reminded_lately(base, after.pretrefs, today), QDate(2013, 7, 15));
    EXPECT_EQ(last_reminded(base, 1), QDate(2013, 7, 14));
    // Loan 4 is Amélie's, for whom no reminder was recorded.
    EXPECT_EQ(last_reminded(base, 4), std::nullopt);
    EXPECT_EQ(reminded_lately(path(QStringLiteral("autre.mir")), after.pretrefs, today), std::nullopt); // another base

    // The template and the addresses are the user's own.
    set_reminder_template({QStringLiteral("Objet"), QStringLiteral("Texte")});
    EXPECT_EQ(reminder_template().body, QStringLiteral("Texte"));
    // Puts the default back, so the changed template does not outlast this check.
    set_reminder_template(default_reminder_template());
    remember_borrower_address(QStringLiteral("Philippe"), QStringLiteral(" philippe@exemple.fr "));
    // The address is found by the borrower's name, and the spaces typed around it are gone.
    EXPECT_EQ(reminder_for(QStringLiteral("Philippe"), late, default_reminder_template(), today).address, QStringLiteral("philippe@exemple.fr"));
}

// Headers unfolded, encoded words decoded, the body decoded: what a mail program reads.
struct ReadMail {
    // By header name, with folding and encoding already undone.
    QMap<QString, QString> headers;
    QString body;
};

// Undoes the Base64 encoded words of a header and leaves the rest as it is:
// "=?UTF-8?B?QW3DqWxpZQ==?= <a@b>" gives "Amélie <a@b>". Each word is decoded by itself, so a
// letter whose bytes were shared between two words would come back damaged.
QString decoded_words(const QString& value)
{
    // The space between two encoded words is not text (RFC 2047, 6.2).
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]+)\\?=(?:\\s+(?==\\?))?"));
    QString out;
    qsizetype from = 0;
    for (auto m = word.globalMatch(value); m.hasNext();) {
        const auto match = m.next();
        // Plain text between two encoded words is copied as it stands.
        out += value.mid(from, match.capturedStart() - from);
        out += QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1()));
        // The match takes in the space before a following encoded word, so starting again from its
        // end drops that space. A space before plain text is not matched and stays.
        from = match.capturedEnd();
    }
    // What follows the last encoded word, or the whole value when there is none.
    return out + value.mid(from);
}

// Separates headers from body at the first blank line, then decodes each part; the message must
// contain that line.
ReadMail read_mail(const QByteArray& eml)
{
    ReadMail mail;
    const qsizetype split = eml.indexOf("\r\n\r\n");
    // A folded header goes on after a line break and a space. One space is put back, which
    // decoded_words then drops if it stands between two encoded words.
    const QString head = QString::fromLatin1(eml.left(split)).replace(QStringLiteral("\r\n "), QStringLiteral(" "));
    for (const QString& line : head.split(QStringLiteral("\r\n")))
        mail.headers.insert(line.section(QStringLiteral(": "), 0, 0), decoded_words(line.section(QStringLiteral(": "), 1)));
    // Skips the four characters of the blank line's separator. fromBase64 passes over the line
    // breaks inside the encoded body.
    mail.body = QString::fromUtf8(QByteArray::fromBase64(eml.mid(split + 4)));
    return mail;
}

TEST_F(Reminders, the_message_reads_back_as_a_mail_program_reads_it)
{
    base_with_loans();
    const std::vector<ChasedLoan> late = late_loans(day(21, 7, 2013), 30);
    Reminder r = reminder_for(QStringLiteral("Amélie"), late, default_reminder_template(), QDate(2013, 7, 21));
    r.address = QStringLiteral("amelie@exemple.fr");
    // Long and accented, so that it does not fit in one encoded word and has to be split and
    // folded.
    r.subject = QStringLiteral("Vos livres empruntés chez moi, chère Amélie, depuis le printemps dernier — merci !");
    // A fixed offset of 7200 seconds gives +0200 in the Date header whatever the zone of the
    // machine.
    const QByteArray eml = eml_of(r, QDateTime(QDate(2013, 7, 21), QTime(10, 30), QTimeZone(7200)),
                                  QStringLiteral("moi@exemple.fr"));
    for (const QByteArray& line : eml.split('\n')) {
        // Splitting at the line feed leaves the carriage return on the line, so 78 here means 77
        // characters of text.
        EXPECT_LE(line.size(), 78);
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x80; })); // 7-bit, as mail travels
    }
    // Day and month are in English, as mail requires, even though the message is in French.
    EXPECT_TRUE(eml.contains("\r\nDate: Sun, 21 Jul 2013 10:30:00 +0200\r\n"));
    const ReadMail mail = read_mail(eml);
    EXPECT_EQ(mail.headers.value(QStringLiteral("Subject")), r.subject);
    // Only the name is encoded; the address stays readable between its angle brackets. The sender
    // has no name, so the From header holds the address alone.
    EXPECT_EQ(mail.headers.value(QStringLiteral("To")), QStringLiteral("Amélie <amelie@exemple.fr>"));
    EXPECT_EQ(mail.headers.value(QStringLiteral("From")), QStringLiteral("<moi@exemple.fr>"));
    EXPECT_EQ(mail.headers.value(QStringLiteral("Content-Type")), QStringLiteral("text/plain; charset=UTF-8"));
    // The reminder separates its lines with a bare line feed, while mail uses carriage return and
    // line feed, so the expected text is converted first.
    EXPECT_EQ(mail.body, QString(r.body).replace(u'\n', QStringLiteral("\r\n")));

    // The same message as a link for the mail program.
    const QUrl link = mail_link(r);
    EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(link.path(), QStringLiteral("amelie@exemple.fr"));
    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), r.subject);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QString(r.body).replace(u'\n', QStringLiteral("\r\n")));
    // In a mailto link a line break is written %0D%0A; the decoded comparison above would not show
    // how it was encoded.
    EXPECT_TRUE(link.toEncoded().contains("%0D%0A"));

    // Characters that file names do not accept each become an underscore, leading dots go, and a
    // blank name is replaced by "emprunteur".
    const struct {
        const char* name;
        const char* file;
    } names[] = {{"Philippe", "Relance Philippe 2013-07-21.eml"},
                 {"../../etc/passwd", "Relance _.._etc_passwd 2013-07-21.eml"}, // no folder separator left
                 {"  ", "Relance emprunteur 2013-07-21.eml"},
                 {"Jean \"Le Grand\" : *", "Relance Jean _Le Grand_ _ _ 2013-07-21.eml"}};
    for (const auto& n : names)
        EXPECT_EQ(reminder_file_name(QString::fromUtf8(n.name), QDate(2013, 7, 21)), QString::fromUtf8(n.file)) << n.name;
}

// The calendar as a calendar program reads it: lines unfolded, each event by its UID, texts unescaped.
using Events = QMap<QString, QMap<QString, QString>>;

// Undoes the escapes of calendar texts in one pass from left to right. Successive replacements
// would go wrong on an escaped backslash followed by n, which is a backslash and a letter, not a
// line break.
QString unescaped(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text.at(i) == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            // An escaped n, small or capital, is a line break; an escaped comma, semicolon or
            // backslash stands for itself.
            out += next == u'n' || next == u'N' ? QChar(u'\n') : next;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// Reads a calendar on top of the events already known, as an import does: an event with a known
// UID replaces the old one, and those not mentioned stay.
Events read_calendar(const QByteArray& ics, Events events = {})
{
    // Here the space of a fold is dropped with the line break, unlike in a mail header, where it
    // belongs to the text. This is done on the bytes, before UTF-8 is decoded.
    const QString text = QString::fromUtf8(QByteArray(ics).replace("\r\n ", ""));
    QMap<QString, QString> event;
    // Set between the two VALARM lines. Names read there get a prefix, or the alarm's own
    // properties could overwrite those of its event.
    bool in_alarm = false;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString name = line.section(u':', 0, 0);
        // Everything after the first colon, later colons included. The name keeps its parameters,
        // hence keys such as "DTSTART;VALUE=DATE".
        const QString value = line.section(u':', 1);
        if (line == u"BEGIN:VALARM" || line == u"END:VALARM")
            in_alarm = line.startsWith(u"BEGIN");
        else if (line == u"END:VEVENT") {
            // The event is filed only at its end, when its UID is sure to have been read, and the
            // map is then emptied for the next one.
            events.insert(event.value(QStringLiteral("UID")), event);
            event.clear();
        }
        else
            event.insert(in_alarm ? QStringLiteral("VALARM.") + name : name, unescaped(value));
    }
    return events;
}

TEST_F(Reminders, the_calendar_follows_rfc_5545_and_imported_twice_updates_its_events)
{
    const QString base = base_with_loans();
    std::vector<ChasedLoan> loans = open_loans();
    // Open loans, late or not: Marie's counts here, the returned one does not.
    ASSERT_EQ(loans.size(), 4u);
    // Changed in memory only. This is Amélie's loan, the oldest, and the new title adds a line
    // break and enough length to force folding.
    loans[0].title = QStringLiteral("Un titre très long, avec des virgules; des points-virgules, une barre \\ oblique,\n"
                                    "une ligne de plus et des accents éèàçœ jusqu'au bout du bout du bout");
    const QByteArray ics = calendar_of(loans, 30, QDateTime(QDate(2013, 7, 21), QTime(10, 30), Qt::UTC), base);
    EXPECT_TRUE(ics.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:"));
    EXPECT_TRUE(ics.endsWith("END:VCALENDAR\r\n"));
    for (const QByteArray& line : ics.split('\n')) {
        EXPECT_LE(line.size(), 76) << line.constData(); // 75 octets and the CR
        // The text ends with a line break, so the last piece of the split is empty.
        EXPECT_TRUE(line.isEmpty() || line.endsWith('\r'));
        // Bytes of a letter cut in two decode to a replacement character, which encodes back
        // differently, so the comparison fails.
        EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character cut by a fold";
    }
    EXPECT_TRUE(ics.contains("\r\n ")); // the long lines are folded
    // Unfolded first, because a fold may fall inside the passage looked for.
    EXPECT_TRUE(QByteArray(ics).replace("\r\n ", "").contains("virgules\\; des points-virgules\\, une barre \\\\ oblique\\,\\nune ligne"));

    const Events first = read_calendar(ics);
    ASSERT_EQ(first.size(), 4);
    // The map is sorted by UID, so loan 1 comes first.
    const QMap<QString, QString> event = first.first(); // by UID: loan 1, Les Misérables to Philippe
    EXPECT_TRUE(first.firstKey().startsWith(QStringLiteral("pret-1-")));
    EXPECT_EQ(event.value(QStringLiteral("DTSTART;VALUE=DATE")), QStringLiteral("20130701")); // lent 01/06, 30 days
    // The end date of an all-day event is the first day after it: due on 1 July, it ends on the
    // 2nd.
    EXPECT_EQ(event.value(QStringLiteral("DTEND;VALUE=DATE")), QStringLiteral("20130702"));
    EXPECT_EQ(event.value(QStringLiteral("DTSTAMP")), QStringLiteral("20130721T103000Z"));
    EXPECT_EQ(event.value(QStringLiteral("SUMMARY")), QStringLiteral("Philippe rend « Les Misérables »"));
    EXPECT_EQ(event.value(QStringLiteral("DESCRIPTION")), QStringLiteral("« Les Misérables » de Victor Hugo, prêté à Philippe le 01/06/2013."));
    // Every sign of a title comes back as it was written.
    const QString long_one = QStringLiteral("pret-%1-").arg(loans[0].pretref);
    const auto found = std::find_if(first.begin(), first.end(), [&](const auto& e) { return e.value(QStringLiteral("UID")).startsWith(long_one); });
    ASSERT_NE(found, first.end());
    EXPECT_EQ(found->value(QStringLiteral("SUMMARY")), QStringLiteral("Amélie rend « ") + loans[0].title + QStringLiteral(" »"));
    // The alarm goes off one day before the book is due.
    EXPECT_EQ(event.value(QStringLiteral("VALARM.TRIGGER")), QStringLiteral("-P1D"));

    // Exported again a week later with one book returned: the same UIDs, nothing doubled.
    exec_on_file(base, QStringLiteral("UPDATE pret SET pretdateB = %1 WHERE pretref = 2").arg(day(25, 7, 2013)));
    const QByteArray later = calendar_of(open_loans(), 30, QDateTime(QDate(2013, 7, 28), QTime(9, 0), Qt::UTC), base);
    const Events both = read_calendar(later, first);
    // The second export has three loans, all known by their UID, so they replace their old
    // versions. The event of the returned loan stays from the first import, which makes four; new
    // UIDs would have made seven.
    EXPECT_EQ(both.size(), 4);
    // The newer stamp shows that the event was replaced, not merely left in place.
    EXPECT_EQ(both.first().value(QStringLiteral("DTSTAMP")), QStringLiteral("20130728T090000Z"));
}

} // namespace
