/*
 * Checks the two halves of preparing a document: the built-in templates written into the program
 * folder, and the merge that fills a template with rows of values. The template test writes each
 * built-in template, reads it back from disk and compares its placeholders with a table of what
 * the merge will be given. The merge tests work on small templates of their own, through
 * merge_template for a file and merge_lines for lines already in memory. Between them they fix the
 * difference between an empty result, which means no rows or a cancelled merge, and no result at
 * all, which means the template could not be read.
 */
#include "catalogue/document_families.h"
#include "catalogue/merge.h"
#include "formats/default_templates.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The file is closed, and so flushed, when it goes out of scope on return, so the caller can read
// the path at once.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return dir.filePath(name);
}

TEST(DefaultTemplates, one_well_formed_line_with_the_placeholders_in_order)
{
    struct Case {
        DefaultTemplate which;
        const char* file;
        QStringList placeholders;
    };
    // The author list and the publisher list share one file name, so writing one replaces the
    // other. The loop below therefore reads each file back before it writes the next.
    const Case cases[] = {
        {DefaultTemplate::book_card, "defautfiche.html",
         {"livres_reference", "livres_titre", "auteur_prenom", "auteur_nom", "editeur_nom_editeur", "livres_isbn", "livres_type",
          "livres_date_sortie", "livres_rangement", "livres_langue", "livres_categorie_nom", "livres_souscategorie",
          "livres_resume", "livres_notes"}},
        {DefaultTemplate::book_list, "defautliste.html",
         {"livres_reference", "livres_titre", "livres_date_sortie", "auteur_nom", "auteur_prenom", "livres_isbn",
          "livres_rangement", "livres_categorie_nom", "livres_souscategorie"}},
        {DefaultTemplate::author_card, "defautficheauteur.html",
         {"auteur_prenom", "auteur_nom", "auteur_naissance", "auteur_lieunaissance", "auteur_nationalite", "auteur_biographie"}},
        {DefaultTemplate::author_list, "defautlisteauteur.html",
         {"auteur_nom", "auteur_prenom", "auteur_naissance", "auteur_lieunaissance", "auteur_mort", "auteur_nationalite"}},
        {DefaultTemplate::publisher_card, "defautficheediteur.html",
         {"editeur_nom", "editeur_adresse1", "editeur_adresse2", "editeur_codepostal", "editeur_ville",
          "editeur_annee_fondation", "editeur_fondateur", "editeur_notes"}},
        {DefaultTemplate::publisher_list, "defautlisteauteur.html",
         {"editeur_nom", "editeur_annee_fondation", "editeur_pays", "editeur_adresse1", "editeur_adresse2",
          "editeur_codepostal", "editeur_ville"}},
        {DefaultTemplate::category_list, "defautlistecategorie.html",
         {"categorie_numero_categorie", "categorie_nom_categorie", "categorie_reference", "categorie_nom_sous_categorie"}},
    };
    QTemporaryDir folder;
    // Points the template writer at the temporary folder. The setting outlives this function, so
    // the last line of the test takes it back before the folder is deleted.
    set_program_folder_for_tests(folder.path());
    for (const Case& c : cases) {
        const QString path = write_default_template(c.which);
        EXPECT_EQ(path, folder.path() + QLatin1Char('/') + QString::fromLatin1(c.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains('\n')) << c.file;
        EXPECT_FALSE(bytes.contains('\r')) << c.file;
        EXPECT_TRUE(bytes.startsWith("<?xml version='1.0' encoding='UTF-8'?><!DOCTYPE html  PUBLIC")) << c.file;
        const QString text = QString::fromUtf8(bytes);
        EXPECT_TRUE(text.contains(QStringLiteral("-//W3C//DTD XHTML 1.1 plus MathML 2.0//EN")));
        EXPECT_TRUE(text.contains(QStringLiteral("<!-- ODF styles With no properties representable As CSS -->")));

        // Placeholders in the order of the table.
        QStringList found;
        // Pairs each # with the next one and keeps the text between them if it has no space or
        // semicolon. Otherwise the first # belonged to a colour, and the scan goes on from the
        // second, which may open a placeholder. In "#fff; x #a#" the pair 0 and 8 gives "fff; x "
        // and is refused, then the pair 8 and 10 gives "a".
        for (qsizetype at = text.indexOf(QLatin1Char('#')); at >= 0;) {
            const qsizetype end = text.indexOf(QLatin1Char('#'), at + 1);
            if (end < 0)
                break;
            const QString name = text.mid(at + 1, end - at - 1);
            if (!name.isEmpty() && !name.contains(QLatin1Char(' ')) && !name.contains(QLatin1Char(';'))) {
                found << name;
                at = text.indexOf(QLatin1Char('#'), end + 1);
            } else {
                at = end;
            }
        }
        // A colour followed by another # with no space or semicolon between them gets through the
        // scan above, so those names are dropped before the ordered comparison.
        found.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("fff")) || name == QStringLiteral("000000"); });
        EXPECT_EQ(found, c.placeholders) << c.file;

        // atEnd() also turns true on a parse error, so the loop ends on a malformed template too,
        // and hasError() tells the two apart.
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << c.file << ": " << xml.errorString().toStdString();
    }
    // The card's heading holds its non-breaking spaces.
    EXPECT_TRUE(default_template_text(DefaultTemplate::book_card)
                    .contains(QStringLiteral("FOLIAN\u00A0 TOME:FICHES")));
    EXPECT_TRUE(default_template_text(DefaultTemplate::publisher_card)
                    .contains(QStringLiteral("#editeur_codepostal# \u00A0 #editeur_ville#")));
    set_program_folder_for_tests(QString());
}

TEST(Merge, copies_markers_and_order_rule)
{
    QTemporaryDir dir;
    // #A# differs from #a# by case and #c# is not in the list, so both must come out untouched.
    // One line ends in CRLF to show that both bytes are dropped.
    const QString path = write(dir, QStringLiteral("modele.html"), "<?xml version=\"1.0\"?>\n<p>#a# et #b#</p>\r\n<p>#A# #c# #b#</p>\n");
    const QStringList placeholders = {QStringLiteral("#a#"), QStringLiteral("#b#")};
    // In row two "#a# et #b#" becomes "valeur #b# et #b#" after the first column. The null second
    // column then empties both, which leaves "valeur  et " with two spaces.
    const QList<QStringList> rows = {{QStringLiteral("un"), QStringLiteral("deux")},
                                     {QStringLiteral("valeur #b#"), QString()},
                                     {QStringLiteral("x"), QStringLiteral("y")}};
    // No rows gives an empty document, which is still a result, unlike the nullopt of an
    // unreadable template.
    EXPECT_EQ(merge_template(path, placeholders, {}, true), QByteArray());
    const QByteArray card = merge_template(path, placeholders, rows, true).value();
    // The whole template is repeated for each row, XML declaration included, and each copy has its
    // own page break, so three rows give three of both.
    EXPECT_EQ(card.count("<?xml"), 3);
    EXPECT_EQ(card.count(page_break_marker.toUtf8()), 3);
    EXPECT_FALSE(card.contains('\n'));
    EXPECT_TRUE(card.startsWith("<?xml version=\"1.0\"?><p>un et deux</p><p>#A# #c# deux</p>"));
    // A value holding a later column's placeholder gets it replaced; NULL gives nothing.
    EXPECT_TRUE(card.contains("<p>valeur  et </p>"));
    const QByteArray list = merge_template(path, placeholders, rows, false).value();
    EXPECT_EQ(list.count("<?xml"), 3);
    EXPECT_FALSE(list.contains("page-Break"));
    // An unreadable template writes nothing and stops nothing.
    EXPECT_EQ(merge_template(dir.filePath(QStringLiteral("absent.html")), placeholders, rows, true), std::nullopt);
}

TEST(Merge, a_cancelled_merge_writes_nothing)
{
    const QList<QStringList> rows(10, QStringList{QStringLiteral("v")});
    int asked = 0;
    // The callback refuses once it is told 5. Six calls fit the counts 0 to 5, and the copies
    // already made are thrown away.
    EXPECT_EQ(merge_lines({QStringLiteral("<p>#a#</p>")}, {QStringLiteral("#a#")}, rows, true,
                          [&](int done) { ++asked; return done < 5; }),
              QByteArray());
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(merge_lines({QStringLiteral("<p>#a#</p>")}, {QStringLiteral("#a#")}, rows, false, [](int) { return true; }).count("<p>v</p>"),
              10);
}

TEST(Merge, catalogue_values_are_escaped)
{
    QTemporaryDir dir;
    const QString path = write(dir, QStringLiteral("modele.html"), "<td class=\"x\">#a#</td>");
    const QByteArray merged = merge_template(path, {QStringLiteral("#a#")},
                                             {{QStringLiteral("<script>alert(1)</script> & \"><img src=x onerror=alert(2)> l'été")}}, false).value();
    // Only the inserted value is escaped: the quotes around the template's own class attribute
    // stay as they are. Accented letters pass through as UTF-8.
    EXPECT_EQ(merged, QByteArray("<td class=\"x\">&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;&gt;&lt;img src=x "
                                 "onerror=alert(2)&gt; l&#39;été</td>"));
}

} // namespace
