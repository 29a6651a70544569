/*
 * Finds the loans still out, works out which are late and turns them into reminders and a
 * calendar. One query brings the loans; a reminder gathers those of one borrower under the
 * template, then leaves as a mail link or a message file, while the calendar gets one event per
 * loan. The template, addresses, loan length and history of reminders live in the user settings,
 * not in the base. Loan dates are seconds counted in local time, so day arithmetic and UTC
 * conversions on them give local days without a shift.
 */
#include "catalogue/reminders.h"

#include "catalogue/base.h"
#include "catalogue/long_date.h"
#include "catalogue/query.h"
#include "platform/plurals.h"
#include "platform/text_folding.h"
#include "platform/user_settings.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QSet>
#include <QVariantMap>
#include <algorithm>

namespace {

const QString template_subject_key = QStringLiteral("relances/modele_objet");
const QString template_body_key = QStringLiteral("relances/modele_texte");
const QString addresses_key = QStringLiteral("relances/adresses");
const QString own_address_key = QStringLiteral("relances/mon_adresse");
const QString loan_length_key = QStringLiteral("prets/duree_en_jours");
// Cap on the history of one base, since each base has a key of its own.
constexpr int kept_reminders = 500;

// `where` is pasted right after "IS NULL", so it is either empty or starts with " AND"; what
// varies goes through `values`. The LEFT JOINs keep a loan whose book is gone, with an empty title
// and author. `days_late` is left at 0 for late_loans to fill. A base below version 2 has no loans
// table and gives an empty list.
std::vector<ChasedLoan> loans_where(const QString& where, const QVariantList& values)
{
    std::vector<ChasedLoan> loans;
    if (current_base().version < 2)
        return loans;
    const ReadsWithoutIndexes open_loans_then_each_book; // the loans are few; each book found by its id
    QSqlQuery query;
    if (!run_query(query,
                   QStringLiteral("SELECT pret.pretref, pret.pretidlivre, pret.pretnom, livres.titre, "
                                  "trim(coalesce(auteur.prenom, '') || ' ' || coalesce(auteur.nom, '')), pret.pretdateA FROM pret "
                                  "LEFT JOIN livres ON livres.id = pret.pretidlivre LEFT JOIN auteur ON auteur.id = livres.auteur "
                                  "WHERE pret.pretdateB IS NULL%1 ORDER BY pret.pretdateA, pret.pretref")
                       .arg(where),
                   values))
        return loans;
    while (query.next())
        loans.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toString(), query.value(3).toString(),
                         query.value(4).toString(), query.value(5).toLongLong(), 0});
    return loans;
}

// The path is hashed because its slashes would split the key into QSettings groups. The history
// follows the path: a base moved elsewhere starts with none.
QString reminders_key(const QString& base_path)
{
    return QStringLiteral("relances/faites_%1")
        .arg(QString::fromLatin1(QCryptographicHash::hash(base_path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)));
}

// Each reminder made: its day, its borrower and its loans.
struct Made {
    QDate day;
    QString borrower;
    QSet<qint64> pretrefs;
};

// Reads back what remember_reminder stores, under the same three map keys, in the stored order:
// last recorded first.
std::vector<Made> reminders_made(const QString& base_path)
{
    std::vector<Made> made;
    for (const QVariant& value : user_settings().value(reminders_key(base_path)).toList()) {
        const QVariantMap m = value.toMap();
        Made one{QDate::fromString(m.value(QStringLiteral("jour")).toString(), Qt::ISODate), m.value(QStringLiteral("emprunteur")).toString(), {}};
        for (const QVariant& ref : m.value(QStringLiteral("prets")).toList())
            one.pretrefs.insert(ref.toLongLong());
        made.push_back(one);
    }
    return made;
}

// iCalendar TEXT: backslash, semicolon, comma and line breaks escaped (RFC 5545, 3.3.11).
QString ics_text(QString text)
{
    // The backslash goes first, or those added before semicolons and commas would be doubled.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u';', QStringLiteral("\\;")).replace(u',', QStringLiteral("\\,"));
    // The pair goes before the single characters, or one CRLF would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\n"));
    return text;
}

// A content line folded at 75 octets, never inside a UTF-8 character, ended by CRLF.
QByteArray folded_line(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    int taken = 0;
    int limit = 75;
    while (taken < bytes.size()) {
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to that
        // character's first byte. With 74 ASCII letters then "é", the cut at 75 falls inside the
        // "é" and moves to 74; the "é" opens the next line.
        int end = std::min<int>(int(bytes.size()), taken + limit);
        while (end < bytes.size() && end > taken && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end; // not in the middle of a character
        out += bytes.mid(taken, end - taken);
        out += "\r\n";
        taken = end;
        if (taken < bytes.size())
            out += ' ';
        limit = 74; // the space that opens a folded line counts
    }
    return out;
}

// A header value of the message: as it is in ASCII, else as RFC 2047 encoded words, each of
// whole characters.
QByteArray header_words(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Control characters fail this test as accents do, so a line break in a name or subject ends
    // up inside base64 instead of starting a new header line.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x20 && uchar(c) < 0x7F; }))
        return bytes;
    QByteArray out;
    int taken = 0;
    while (taken < bytes.size()) {
        // 39 bytes make 52 base64 characters, 64 with the 12 that frame them, and 73 after
        // "Subject: ".
        int end = std::min<int>(int(bytes.size()), taken + 39); // a line of 78 characters at most
        while (end < bytes.size() && end > taken && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        // Readers drop the line break and space between two encoded words, so the pieces join
        // without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + bytes.mid(taken, end - taken).toBase64() + "?=";
        taken = end;
    }
    return out;
}

// "de Victor Hugo", "d'Émile Zola".
QString by(const QString& author)
{
    // The result brings its own leading space, and callers skip an empty author. An initial h
    // takes "de".
    const QString first = folded(author.left(1));
    return (!first.isEmpty() && QStringLiteral("aeiouy").contains(first.at(0)) ? QStringLiteral(" d'") : QStringLiteral(" de ")) + author;
}

// CRLF is reduced to LF first, or asking for CRLF endings would give two carriage returns per
// line.
QString in_lines(const QString& text, const char* end)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return normal.split(u'\n').join(QString::fromLatin1(end));
}

} // namespace

// `today` must be counted like the loan dates, as local time in seconds, or the day would change
// at the wrong hour.
std::vector<ChasedLoan> late_loans(qint64 today, int loan_days)
{
    // Whole days: a loan made in the evening is one day old the next morning.
    const qint64 today_start = today - today % 86400;
    std::vector<ChasedLoan> late;
    // The query only narrows the rows; the loop decides. With today as day 100 and 30 days
    // allowed, the bound is the start of day 71. A loan of day 70 comes through with 0 days late
    // and is dropped; one of day 69 is 1 day late and is kept.
    for (ChasedLoan& loan : loans_where(QStringLiteral(" AND pret.pretdateA < ?"), {today_start - qint64(loan_days) * 86400 + 86400})) {
        loan.days_late = (today_start - (loan.start - loan.start % 86400)) / 86400 - loan_days;
        if (loan.days_late > 0)
            late.push_back(loan);
    }
    return late;
}

std::vector<ChasedLoan> open_loans() { return loans_where({}, {}); }

// Clamped on reading, since the setter stores what it is given. A stored value that isn't a number
// reads as 0 and so becomes 1 day; the 30 serves only when nothing is stored.
int loan_length_days() { return std::clamp(user_settings().value(loan_length_key, 30).toInt(), 1, 3650); }
void set_loan_length_days(int days) { user_settings().setValue(loan_length_key, days); }

QStringList borrowers_of(const std::vector<ChasedLoan>& loans)
{
    QStringList names;
    // Names are compared exactly, as in reminder_for, so each name listed finds its own loans
    // again; "Paul" and "paul" are two borrowers.
    for (const ChasedLoan& loan : loans)
        if (!names.contains(loan.borrower))
            names << loan.borrower;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    return names;
}

ReminderTemplate default_reminder_template()
{
    return {QStringLiteral("Les livres que je vous ai prêtés"),
            QStringLiteral("Bonjour #emprunteur#,\n\n"
                           "J'espère que vous allez bien. Ces livres que je vous ai prêtés me manquent un peu :\n\n"
                           "#livres#\n\n"
                           "Pourriez-vous me les rendre quand vous en aurez l'occasion ? Si vous ne les avez plus, dites-le-moi "
                           "simplement.\n\n"
                           "Merci, et à bientôt !")};
}

ReminderTemplate reminder_template()
{
    const QSettings settings = user_settings();
    const ReminderTemplate fallback = default_reminder_template();
    // Each default stands in for a missing key only: a subject saved as empty stays empty.
    return {settings.value(template_subject_key, fallback.subject).toString(), settings.value(template_body_key, fallback.body).toString()};
}

void set_reminder_template(const ReminderTemplate& chosen)
{
    QSettings settings = user_settings();
    settings.setValue(template_subject_key, chosen.subject);
    settings.setValue(template_body_key, chosen.body);
}

// `loans` may mix borrowers: those of others are skipped. The references kept in `pretrefs` are
// what remember_reminder later records as chased.
Reminder reminder_for(const QString& borrower, const std::vector<ChasedLoan>& loans, const ReminderTemplate& chosen, const QDate& today)
{
    Reminder reminder{borrower, borrower_address(borrower), {}, {}, {}};
    QStringList lines;
    for (const ChasedLoan& loan : loans) {
        if (loan.borrower != borrower)
            continue;
        reminder.pretrefs.push_back(loan.pretref);
        // The four values go in with one call to arg, so a title that contains "%3" is not filled
        // in turn. The delay shows only for loans from late_loans, as open_loans leaves it at 0.
        lines << QStringLiteral("- %1%2, prêté le %3%4")
                     .arg(loan.title.isEmpty() ? QStringLiteral("(livre supprimé)") : QStringLiteral("« %1 »").arg(loan.title),
                          loan.author.isEmpty() ? QString() : by(loan.author), date_number_text(loan.start),
                          loan.days_late > 0 ? QStringLiteral(" (%1 de retard)").arg(counted(loan.days_late, QStringLiteral("jour"), QStringLiteral("jours")))
                                             : QString());
    }
    // Takes its text by value: the replacements work on a copy and `chosen` stays as it was.
    const auto filled = [&](QString text) {
        return text.replace(QStringLiteral("#emprunteur#"), borrower)
            .replace(QStringLiteral("#livres#"), lines.join(u'\n'))
            .replace(QStringLiteral("#date#"), today.toString(QStringLiteral("dd/MM/yyyy")));
    };
    // Done after the filling, so a #livres# placed in the subject has its lines joined by spaces.
    reminder.subject = filled(chosen.subject).simplified(); // a subject is one line
    reminder.body = filled(chosen.body);
    return reminder;
}

QUrl mail_link(const Reminder& r)
{
    // RFC 6068: every character outside the unreserved set percent-encoded, line breaks as %0D%0A.
    const QByteArray link = "mailto:" + QUrl::toPercentEncoding(r.address, "@") + "?subject=" + QUrl::toPercentEncoding(r.subject)
        + "&body=" + QUrl::toPercentEncoding(in_lines(r.body, "\r\n"));
    // The link is already encoded and is taken as such: an & in a title stays %26 and doesn't cut
    // the body short.
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

// Builds the message as a file to open in a mail program. A missing sender or recipient leaves out
// its whole line, for the user to complete there.
QByteArray eml_of(const Reminder& r, const QDateTime& now, const QString& from)
{
    QByteArray m;
    if (!from.trimmed().isEmpty())
        m += "From: <" + from.trimmed().toUtf8() + ">\r\n";
    if (!r.address.trimmed().isEmpty())
        m += "To: " + header_words(r.borrower) + " <" + r.address.trimmed().toUtf8() + ">\r\n";
    m += "Subject: " + header_words(r.subject) + "\r\n";
    // Minutes from UTC, with the sign written apart so that hours and minutes are both taken from
    // a positive number: -210 gives -0330, 120 gives +0200.
    const int offset = now.offsetFromUtc() / 60;
    // The C locale, because mail dates need English day and month names whatever the system's
    // language.
    m += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1()
        + QStringLiteral(" %1%2%3")
              .arg(QChar(offset < 0 ? u'-' : u'+'))
              .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
              .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))
              .toLatin1()
        + "\r\n";
    // The empty line at the end closes the headers. X-Unsent asks programs that know it to open
    // the message as a draft.
    m += "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "X-Unsent: 1\r\n"
         "\r\n";
    // Line breaks are made CRLF before the encoding: afterwards they are hidden in the base64. The
    // encoded text is then cut at 76 characters, MIME's limit for a line.
    const QByteArray body = in_lines(r.body, "\r\n").toUtf8().toBase64();
    for (qsizetype at = 0; at < body.size(); at += 76)
        m += body.mid(at, 76) + "\r\n";
    return m;
}

// Gives a name usable on common file systems: "A/B" becomes "A_B". Leading dots go, as they would
// hide the file on Unix, and a name with nothing left becomes "emprunteur".
QString reminder_file_name(const QString& borrower, const QDate& today)
{
    QString name;
    for (const QChar c : borrower.simplified())
        name += (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? u'_' : c;
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    // Trimmed after the cut, which may fall just behind a space.
    name = name.left(80).trimmed();
    return QStringLiteral("Relance %1 %2.eml").arg(name.isEmpty() ? QStringLiteral("emprunteur") : name, today.toString(Qt::ISODate));
}

QByteArray calendar_of(const std::vector<ChasedLoan>& loans, int loan_days, const QDateTime& now, const QString& base_path)
{
    // Part of each event's UID with the loan's reference. The same loan exported again from the
    // same path keeps its UID, so a calendar can update the event rather than add a second one.
    const QString base = QString::fromLatin1(QCryptographicHash::hash(base_path.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QStringList lines = {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//Folian Tome//Prets//FR"),
                         QStringLiteral("CALSCALE:GREGORIAN"), QStringLiteral("METHOD:PUBLISH"), QStringLiteral("X-WR-CALNAME:Livres prêtés")};
    for (const ChasedLoan& loan : loans) {
        // Read as UTC because the number already counts local time: a second conversion could move
        // an evening loan to the next day.
        const QDate lent = QDateTime::fromSecsSinceEpoch(loan.start, Qt::UTC).date();
        // The last day allowed, not the first late one: lent on 1 March for 30 days, a book is due
        // on 31 March, and late_loans lists it from 1 April.
        const QDate due = lent.addDays(loan_days);
        const QString title = loan.title.isEmpty() ? QStringLiteral("un livre supprimé depuis") : QStringLiteral("« %1 »").arg(loan.title);
        // An all-day event: DTEND is exclusive, hence the day after. The alarm fires one day
        // before the start, which is why its text says "Demain".
        lines << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:pret-%1-%2@folian-tome").arg(loan.pretref).arg(base)
              << QStringLiteral("DTSTAMP:") + stamp << QStringLiteral("DTSTART;VALUE=DATE:") + due.toString(QStringLiteral("yyyyMMdd"))
              << QStringLiteral("DTEND;VALUE=DATE:") + due.addDays(1).toString(QStringLiteral("yyyyMMdd"))
              << QStringLiteral("SUMMARY:") + ics_text(QStringLiteral("%1 rend %2").arg(loan.borrower, title))
              << QStringLiteral("DESCRIPTION:")
                     + ics_text(QStringLiteral("%1%2, prêté à %3 le %4.")
                                    .arg(title, loan.author.isEmpty() ? QString() : by(loan.author), loan.borrower,
                                         lent.toString(QStringLiteral("dd/MM/yyyy"))))
              << QStringLiteral("TRANSP:TRANSPARENT") << QStringLiteral("BEGIN:VALARM") << QStringLiteral("ACTION:DISPLAY")
              << QStringLiteral("TRIGGER:-P1D")
              << QStringLiteral("DESCRIPTION:") + ics_text(QStringLiteral("Demain, %1 doit rendre %2").arg(loan.borrower, title))
              << QStringLiteral("END:VALARM") << QStringLiteral("END:VEVENT");
    }
    lines << QStringLiteral("END:VCALENDAR");
    QByteArray out;
    // Folding comes last, on escaped text, because its limit counts the bytes actually written.
    for (const QString& line : lines)
        out += folded_line(line);
    return out;
}

QString borrower_address(const QString& borrower)
{
    return user_settings().value(addresses_key).toMap().value(borrower).toString();
}

// The addresses are one map under one key, so it is read, changed and written back whole. An
// emptied address is stored as empty, which borrower_address returns for an unknown borrower too.
void remember_borrower_address(const QString& borrower, const QString& address)
{
    QSettings settings = user_settings();
    QVariantMap addresses = settings.value(addresses_key).toMap();
    addresses.insert(borrower, address.trimmed());
    settings.setValue(addresses_key, addresses);
}

QString own_address() { return user_settings().value(own_address_key).toString(); }
void set_own_address(const QString& address) { user_settings().setValue(own_address_key, address.trimmed()); }

void remember_reminder(const QString& base_path, const Reminder& reminder, const QDate& day)
{
    QVariantList refs;
    for (const qint64 ref : reminder.pretrefs)
        refs << ref;
    // The new reminder goes in front and the earlier ones follow up to the cap: with 500 already
    // kept, 499 of them stay and the last one falls off.
    QVariantList kept{QVariantMap{{QStringLiteral("jour"), day.toString(Qt::ISODate)},
                                  {QStringLiteral("emprunteur"), reminder.borrower},
                                  {QStringLiteral("prets"), refs}}};
    QSettings settings = user_settings();
    const QVariantList earlier = settings.value(reminders_key(base_path)).toList();
    for (qsizetype i = 0; i < earlier.size() && kept.size() < kept_reminders; ++i)
        kept << earlier.at(i);
    settings.setValue(reminders_key(base_path), kept);
}

// Goes through the whole history rather than stopping at the first match: the day comes from the
// caller, so the order of recording need not be that of the days.
std::optional<QDate> last_reminded(const QString& base_path, qint64 pretref)
{
    std::optional<QDate> last;
    for (const Made& made : reminders_made(base_path))
        if (made.pretrefs.contains(pretref) && (!last || made.day > *last))
            last = made.day;
    return last;
}

// The latest reminder among these loans that is less than `days` old, or nothing. The limit is
// exclusive: with 7 days, a reminder made 6 days ago counts and one made 7 days ago doesn't.
std::optional<QDate> reminded_lately(const QString& base_path, const std::vector<qint64>& pretrefs, const QDate& today, int days)
{
    std::optional<QDate> last;
    for (const qint64 ref : pretrefs)
        if (const std::optional<QDate> day = last_reminded(base_path, ref); day && day->daysTo(today) < days && (!last || *day > *last))
            last = day;
    return last;
}
