/*
 * Builds the default print templates as complete XHTML pages and writes one to the program folder
 * on request. write_default_template takes the file name and the page text for the same
 * enumerator, and the text comes from one layout function per kind of card or list. A layout
 * function prepares two strings, the style classes and the body, and document() sets them between
 * a fixed head and the closing tags. Classes and body are tied only by class names written as
 * text, so a rename has to be made on both sides. The words between # signs are marks that go into
 * the page as they stand. Nothing is kept between calls, and the page text depends on the
 * enumerator alone.
 */
#include "formats/default_templates.h"
#include "platform/file_saving.h"

#include "platform/program_folder.h"

#include <QStringList>

namespace {

// A paragraph with nothing but ordinary spaces collapses to no height, while one holding this
// character keeps a full line. It also sits before colons, so that a line never breaks between a
// label and its colon. It is set up when the program starts, so the layout functions must not be
// called from another file's static initialiser.
const QString nbsp = QString(QChar(0x00A0));

// The text goes in unescaped: a literal ampersand or angle bracket has to be passed already
// written as an entity. Both values are given to one arg call, so a percent sign followed by a
// digit inside the text is not taken for a placeholder.
QString paragraph(const QString& style, const QString& text) { return QStringLiteral("<p class=\"%1\">%2</p>").arg(style, text); }
// The style still matters though nothing is visible, since its font size sets the height of the
// gap: a 15pt class leaves a taller blank than a 12pt one.
QString empty_line(const QString& style) { return paragraph(style, nbsp); }
// A rule of the style element, on its own piece beginning with a tab.
QString rule(const QString& text) { return QStringLiteral("\t") + text; }

// The properties start with the bare font size, because they land right after "font-size:", and
// further declarations may follow, with no semicolon after the last. "12pt; font-style:italic" for
// P5 gives ".P5 { font-size:12pt; font-style:italic; font-family:'Times New Roman';
// writing-mode:page; }".
QString paragraph_class(const QString& name, const QString& properties)
{
    return rule(QStringLiteral(".%1 { font-size:%2; font-family:'Times New Roman'; writing-mode:page; }").arg(name, properties));
}

// A table cell class drawing the listed sides.
QString cell_class(const QString& name, const QStringList& sides)
{
    QString text = QStringLiteral(".%1 { padding:0.097cm; ").arg(name);
    // The four sides are walked in a fixed order, so the order of the list passed in does not
    // change the text, and a word that is not one of these four is ignored.
    for (const char* side : {"left", "right", "top", "bottom"}) {
        const QString s = QString::fromLatin1(side);
        // A side that is not listed is written as "none" rather than left out. With left and
        // bottom listed, the rule has solid left, none right, none top, solid bottom. arg replaces
        // each %1 in the piece, so one call fills the width, style and colour names together.
        text += sides.contains(s) ? QStringLiteral("border-%1-width:0.0133cm; border-%1-style:solid; border-%1-color:#000000; ").arg(s)
                                  : QStringLiteral("border-%1-style:none; ").arg(s);
    }
    return rule(text + QLatin1Char('}'));
}

QString column_class(const QString& name, const QString& width) { return rule(QStringLiteral(".%1 { width:%2; }").arg(name, width)); }

// The class name is fixed and must stay the one table() writes. The margins are pasted in just
// before "float", so a value that is not empty has to end with its own semicolon and space; left
// out, the rule reads ".Tableau1 { width:17cm; float:none; }".
QString table_class(const QString& width, const QString& margins = QString())
{
    return rule(QStringLiteral(".Tableau1 { width:%1; %2float:none; }").arg(width, margins));
}

// The content is markup already built, usually one or more paragraph() results joined together,
// and is not escaped here.
QString cell(const QString& cell_style, const QString& width, const QString& content, int span = 1)
{
    // The attribute brings its own leading space, so a cell of one column leaves no trace of it,
    // and a span of 2 adds colspan="2" after the class.
    const QString spanning = span > 1 ? QStringLiteral(" colspan=\"%1\"").arg(span) : QString();
    return QStringLiteral("<td style=\"text-align:left;width:%1; \" class=\"%2\"%3>%4</td>").arg(width, cell_style, spanning, content);
}

// Each row is the joined text of its cells, without the row tags, which are added here. Nothing
// checks that a row fits the columns: the spans of its cells should add up to the number of
// widths, as in book_list, where three widths meet rows of 1 + 2, 1 + 1 + 1 and 1 + 2.
QString table(const QList<int>& widths, const QStringList& rows)
{
    QString text = QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" class=\"Tableau1\">");
    // Each column gets a group of its own, in the order of the widths, from left to right.
    for (int width : widths)
        text += QStringLiteral("<colgroup><col width=\"%1\"/></colgroup>").arg(width);
    for (const QString& row : rows)
        text += QStringLiteral("<tr>") + row + QStringLiteral("</tr>");
    return text + QStringLiteral("</table>");
}

// Ends inside the open style element, so what follows must be style rules until document() closes
// it. The XML declaration has to remain the very first characters of the page, and the encoding it
// names has to match the toUtf8 call in write_default_template. The metadata is constant, which
// keeps the text identical from one call to the next.
QString head()
{
    return QStringLiteral(
        "<?xml version='1.0' encoding='UTF-8'?>"
        "<!DOCTYPE html  PUBLIC \"-//W3C//DTD XHTML 1.1 plus MathML 2.0//EN\" "
        "\"http://www.w3.org/Math/DTD/mathml2/xhtml-math11-f.dtd\">"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">"
        "<!--This file was converted to xhtml by an office suite's XHTML export filter.-->"
        "<head profile=\"http://dublincore.org/documents/dcmi-terms/\">"
        "<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=utf-8\"/>"
        "<title xml:lang=\"en-US\">- no title specified</title>"
        "<meta name=\"DCTERMS.title\" content=\"\" xml:lang=\"en-US\"/>"
        "<meta name=\"DCTERMS.language\" content=\"en-US\" scheme=\"DCTERMS.RFC4646\"/>"
        "<meta name=\"DCTERMS.source\" content=\"http://xml.openoffice.org/odf2xhtml\"/>"
        "<meta name=\"DCTERMS.creator\" content=\"Folian Tome\"/>"
        "<meta name=\"DCTERMS.issued\" content=\"2013-07-21T10:00:00\" scheme=\"DCTERMS.W3CDTF\"/>"
        "<meta name=\"DCTERMS.contributor\" content=\"Folian Tome\"/>"
        "<meta name=\"DCTERMS.modified\" content=\"2015-01-31T10:00:00\" scheme=\"DCTERMS.W3CDTF\"/>"
        "<meta name=\"DCTERMS.provenance\" content=\"\" xml:lang=\"en-US\"/>"
        "<meta name=\"DCTERMS.subject\" content=\",\" xml:lang=\"en-US\"/>"
        "<link rel=\"schema.DC\" href=\"http://purl.org/dc/elements/1.1/\" hreflang=\"en\"/>"
        "<link rel=\"schema.DCTERMS\" href=\"http://purl.org/dc/terms/\" hreflang=\"en\"/>"
        "<link rel=\"schema.DCTYPE\" href=\"http://purl.org/dc/dcmitype/\" hreflang=\"en\"/>"
        "<link rel=\"schema.DCAM\" href=\"http://purl.org/dc/dcam/\" hreflang=\"en\"/>"
        "<style type=\"text/css\">");
}

// Rules shared by the layouts. The last one takes the margin off each element, so paragraphs
// follow one another without a gap and vertical space has to come from empty_line. Collapsed
// borders make neighbouring cells share one edge.
QString common_rules()
{
    return rule(QStringLiteral("@page {  }"))
        + rule(QStringLiteral("table { border-collapse:collapse; border-spacing:0; empty-cells:show }"))
        + rule(QStringLiteral("td, th { vertical-align:top; font-size:12pt;}"))
        + rule(QStringLiteral("h1, h2, h3, h4, h5, h6 { clear:both }"))
        + rule(QStringLiteral("ol, ul { margin:0; padding:0;}"))
        + rule(QStringLiteral("li { list-style: none; margin:0; padding:0;}"))
        + rule(QStringLiteral("<!-- \"li span.odfLiEnd\" - IE 7 issue-->"))
        + rule(QStringLiteral("li span.odfLiEnd { clear: both; line-height:0; width:0; height:0; margin:0; padding:0; }"))
        + rule(QStringLiteral("span.footnodeNumber { padding-right:1em; }"))
        + rule(QStringLiteral("span.annotation_style_by_filter { font-size:95%; font-family:Arial; background-color:#fff000;  "
                              "margin:0; border:0; padding:0;  }"))
        + rule(QStringLiteral("* { margin:0;}"));
}

// The classes must be a run of rule() pieces and the body well-formed markup, as both are joined
// in unchanged. No line break is added between the pieces; the tabs from rule() are what separates
// the style rules.
QString document(const QString& classes, const QString& body)
{
    // The layout's classes come after the common rules and, being class selectors, outrank the
    // element and * selectors there. That is how the margin-right of -0.011cm given to some tables
    // holds against the general margin of 0.
    return head() + common_rules() + classes
        + rule(QStringLiteral("<!-- ODF styles With no properties representable As CSS -->"))
        + rule(QStringLiteral("{ }")) + QStringLiteral("\t</style></head>")
        + QStringLiteral("<body dir=\"ltr\" style=\"max-width:21.001cm;margin-top:2cm; margin-bottom:2cm; margin-left:2cm; "
                         "margin-right:2cm; \">")
        + body + QStringLiteral("</body></html>");
}

// A single-column page for one book: heading and reference, title and author, technical details,
// category, then summary and notes. It uses paragraphs only, no table.
QString book_card()
{
    // P9 and P11 have the same properties but serve different places, P9 the summary and P11 the
    // notes, so one can be restyled without the other. P6 and P7 are used only for blank lines,
    // where the size is what counts.
    const QString classes = paragraph_class(QStringLiteral("P1"), QStringLiteral("12pt; text-align:left ! important; font-weight:bold; text-decoration:underline"))
        + paragraph_class(QStringLiteral("P2"), QStringLiteral("12pt; text-align:center ! important; text-decoration:underline"))
        + paragraph_class(QStringLiteral("P3"), QStringLiteral("12pt; text-align:left ! important"))
        + paragraph_class(QStringLiteral("P4"), QStringLiteral("12pt; text-align:center ! important; font-style:italic; font-weight:bold"))
        + paragraph_class(QStringLiteral("P5"), QStringLiteral("12pt; font-style:italic"))
        + paragraph_class(QStringLiteral("P6"), QStringLiteral("15pt; text-align:center ! important; font-style:italic; font-weight:bold"))
        + paragraph_class(QStringLiteral("P7"), QStringLiteral("12pt; text-align:justify ! important; font-weight:bold"))
        + paragraph_class(QStringLiteral("P8"), QStringLiteral("12pt; text-align:center ! important"))
        + paragraph_class(QStringLiteral("P9"), QStringLiteral("12pt; text-align:justify ! important"))
        + paragraph_class(QStringLiteral("P10"), QStringLiteral("12pt; text-align:justify ! important; font-weight:bold; text-decoration:underline"))
        + paragraph_class(QStringLiteral("P11"), QStringLiteral("12pt; text-align:justify ! important"))
        + paragraph_class(QStringLiteral("P12"), QStringLiteral("18pt; text-align:center ! important; font-style:italic; font-weight:bold"));
    // Short names for the body below. They repeat the names given to paragraph_class above, and
    // the compiler cannot see a mismatch: a paragraph whose class has no rule merely loses its
    // styling.
    const QString P1 = QStringLiteral("P1"), P2 = QStringLiteral("P2"), P3 = QStringLiteral("P3"), P4 = QStringLiteral("P4"),
                  P5 = QStringLiteral("P5"), P6 = QStringLiteral("P6"), P7 = QStringLiteral("P7"), P8 = QStringLiteral("P8"),
                  P9 = QStringLiteral("P9"), P10 = QStringLiteral("P10"), P11 = QStringLiteral("P11"), P12 = QStringLiteral("P12");
    // The separator is plain text, ten hyphens, which P2 centres and underlines.
    const QString rule_line = QStringLiteral("----------");
    // Ordinary spaces next to each other collapse into one but a non-breaking space does not, so
    // "FOLIAN", nbsp and " TOME" show a gap two spaces wide. The marks are spelled per layout: the
    // publisher's name is #editeur_nom_editeur# here and #editeur_nom# in publisher_card, so a
    // mark should not be carried over from one layout to another unchecked.
    const QString body = paragraph(P5, QStringLiteral("FOLIAN") + nbsp + QStringLiteral(" TOME:FICHES")) + empty_line(P5)
        + paragraph(P5, QStringLiteral("Référence") + nbsp + QStringLiteral(": #livres_reference#")) + empty_line(P5) + empty_line(P5)
        + paragraph(P12, QStringLiteral("#livres_titre#")) + empty_line(P6)
        + paragraph(P8, QStringLiteral("par #auteur_prenom# #auteur_nom#")) + paragraph(P2, rule_line)
        + empty_line(P1) + paragraph(P1, QStringLiteral("Détails techniques") + nbsp + QLatin1Char(':')) + empty_line(P1)
        + paragraph(P3, QStringLiteral("Editeur") + nbsp + QStringLiteral(": #editeur_nom_editeur#"))
        + paragraph(P3, QStringLiteral("Isbn") + nbsp + QStringLiteral(": #livres_isbn#"))
        + paragraph(P3, QStringLiteral("Type") + nbsp + QStringLiteral(": #livres_type#"))
        + paragraph(P3, QStringLiteral("Sortie en") + nbsp + QStringLiteral(": #livres_date_sortie#"))
        + paragraph(P3, QStringLiteral("Rangement:#livres_rangement#")) + paragraph(P3, QStringLiteral("Langue:#livres_langue#"))
        + empty_line(P3) + paragraph(P2, rule_line) + empty_line(P2)
        + paragraph(P4, QStringLiteral("#livres_categorie_nom#")) + paragraph(P4, QStringLiteral("#livres_souscategorie#"))
        + empty_line(P4) + paragraph(P2, rule_line)
        + empty_line(P10) + paragraph(P10, QStringLiteral("Résumé") + nbsp + QLatin1Char(':')) + empty_line(P7)
        + paragraph(P9, QStringLiteral("#livres_resume#")) + empty_line(P9)
        + paragraph(P10, QStringLiteral("Notes") + nbsp + QLatin1Char(':')) + empty_line(P11)
        + paragraph(P11, QStringLiteral("#livres_notes#"));
    return document(classes, body);
}

// One book as a framed table of three rows and three columns, with the title and the category line
// each spread over the last two columns.
QString book_list()
{
    // The cell classes share out the borders so that an inner edge is drawn by one cell. A1 leaves
    // its right side to the left side of B1, and the row two and three classes, A2 and C2, leave
    // out the top because the row above draws its bottom. Only B1 and C2, which end a row, draw a
    // right side.
    const QString classes = paragraph_class(QStringLiteral("P1"), QStringLiteral("12pt; text-align:center ! important; font-weight:bold"))
        + paragraph_class(QStringLiteral("P2"), QStringLiteral("14pt; text-align:left ! important; font-weight:bold"))
        + paragraph_class(QStringLiteral("P3"), QStringLiteral("12pt; text-align:left ! important; font-style:italic"))
        + paragraph_class(QStringLiteral("P4"), QStringLiteral("10pt; text-align:left ! important"))
        + paragraph_class(QStringLiteral("P5"), QStringLiteral("10pt; text-align:right ! important"))
        + paragraph_class(QStringLiteral("P6"), QStringLiteral("9pt; text-align:right ! important; font-style:italic"))
        + paragraph_class(QStringLiteral("Standard"), QStringLiteral("12pt"))
        + table_class(QStringLiteral("17cm"))
        + cell_class(QStringLiteral("Tableau1_A1"), {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("bottom")})
        + cell_class(QStringLiteral("Tableau1_A2"), {QStringLiteral("left"), QStringLiteral("bottom")})
        + cell_class(QStringLiteral("Tableau1_B1"), {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"), QStringLiteral("bottom")})
        + cell_class(QStringLiteral("Tableau1_C2"), {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("bottom")})
        + column_class(QStringLiteral("Tableau1_A"), QStringLiteral("4.251cm"))
        + column_class(QStringLiteral("Tableau1_B"), QStringLiteral("8.5cm"));
    // Two narrow columns and a wide one make 4.251 + 8.5 + 4.251 = 17.002cm, about the 17cm of the
    // table. The widths given to table() follow the same proportions, 186, 371 and 186, so a
    // column is resized in both places.
    const QString narrow = QStringLiteral("4.251cm"), wide = QStringLiteral("8.5cm");
    // In the list of rows a plus sign joins cells of the same row and a comma starts the next row.
    // Swapping one for the other still compiles but changes the shape of the table.
    const QString body = empty_line(QStringLiteral("Standard")) + empty_line(QStringLiteral("Standard"))
        + paragraph(QStringLiteral("P1"), QStringLiteral("--------------------")) + empty_line(QStringLiteral("P1"))
        + table({186, 371, 186},
                {cell(QStringLiteral("Tableau1_A1"), narrow, paragraph(QStringLiteral("P3"), QStringLiteral("#livres_reference#")))
                     + cell(QStringLiteral("Tableau1_B1"), wide, paragraph(QStringLiteral("P2"), QStringLiteral("#livres_titre#")), 2),
                 cell(QStringLiteral("Tableau1_A2"), narrow, paragraph(QStringLiteral("P4"), QStringLiteral("#livres_date_sortie#")))
                     + cell(QStringLiteral("Tableau1_A2"), wide, paragraph(QStringLiteral("P4"), QStringLiteral("#auteur_nom# #auteur_prenom#")))
                     + cell(QStringLiteral("Tableau1_C2"), narrow, paragraph(QStringLiteral("P5"), QStringLiteral("#livres_isbn#"))),
                 cell(QStringLiteral("Tableau1_A2"), narrow, paragraph(QStringLiteral("P4"), QStringLiteral("#livres_rangement#")))
                     + cell(QStringLiteral("Tableau1_C2"), wide,
                            paragraph(QStringLiteral("P6"), QStringLiteral("#livres_categorie_nom# / #livres_souscategorie#")), 2)})
        + empty_line(QStringLiteral("P1"));
    return document(classes, body);
}

// A page for one author: heading, name, birth and nationality centred beneath it, then the
// biography. The body is built in steps because runs of blank lines are added by loops.
QString author_card()
{
    const QString classes = paragraph_class(QStringLiteral("P1"), QStringLiteral("12pt"))
        + paragraph_class(QStringLiteral("P2"), QStringLiteral("15pt; text-align:center ! important; font-weight:bold"))
        + paragraph_class(QStringLiteral("P3"), QStringLiteral("12pt; text-align:left ! important"))
        + paragraph_class(QStringLiteral("P4"), QStringLiteral("12pt; text-align:left ! important; font-style:italic"))
        + paragraph_class(QStringLiteral("P5"), QStringLiteral("12pt; text-align:left ! important"))
        + paragraph_class(QStringLiteral("P6"), QStringLiteral("10pt; text-align:center ! important; font-style:italic"));
    QString body = paragraph(QStringLiteral("P1"), QStringLiteral("Folian TOME")) + paragraph(QStringLiteral("P1"), QStringLiteral("Fiche Auteur"));
    // Four blank 12pt lines push the name down the page, as paragraphs have no margin of their
    // own.
    for (int i = 0; i < 4; ++i)
        body += empty_line(QStringLiteral("P1"));
    body += paragraph(QStringLiteral("P2"), QStringLiteral("#auteur_prenom# #auteur_nom#"))
        + paragraph(QStringLiteral("P6"), QStringLiteral("Né(e) le") + nbsp + QStringLiteral(": #auteur_naissance# à #auteur_lieunaissance#"))
        + paragraph(QStringLiteral("P6"), QStringLiteral("(nationalité:#auteur_nationalite#)")) + empty_line(QStringLiteral("P6"))
        + paragraph(QStringLiteral("P5"), QStringLiteral("Biographie") + nbsp + QLatin1Char(':')) + empty_line(QStringLiteral("P5"))
        + paragraph(QStringLiteral("P5"), QStringLiteral("#auteur_biographie#"));
    // Three blank lines, and a fourth of class P3 after the loop, leave space below the biography.
    for (int i = 0; i < 3; ++i)
        body += empty_line(QStringLiteral("P4"));
    body += empty_line(QStringLiteral("P3"));
    return document(classes, body);
}

// One author as a framed table of a single column and three rows: name, dates and places,
// nationality. A centred line of hyphens and blank lines follow it.
QString author_list()
{
    // The numbers in the class names have gaps, which is harmless: a name only has to match its
    // use in the body. The first row draws its four sides, and the two A2 rows leave out the top,
    // already drawn as the bottom of the row above.
    const QString classes = paragraph_class(QStringLiteral("P3"), QStringLiteral("12pt; text-align:left ! important"))
        + paragraph_class(QStringLiteral("P4"), QStringLiteral("12pt; font-style:italic"))
        + paragraph_class(QStringLiteral("P5"), QStringLiteral("12pt; text-align:center ! important; font-style:italic"))
        + paragraph_class(QStringLiteral("P6"), QStringLiteral("12pt; text-align:left ! important; font-style:italic"))
        + paragraph_class(QStringLiteral("P9"), QStringLiteral("14pt; font-weight:bold"))
        + paragraph_class(QStringLiteral("P10"), QStringLiteral("10pt"))
        + paragraph_class(QStringLiteral("P11"), QStringLiteral("10pt; font-style:italic"))
        + table_class(QStringLiteral("17cm"))
        + cell_class(QStringLiteral("Tableau1_A1"), {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"), QStringLiteral("bottom")})
        + cell_class(QStringLiteral("Tableau1_A2"), {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("bottom")})
        + column_class(QStringLiteral("Tableau1_A"), QStringLiteral("17cm"));
    const QString width = QStringLiteral("17cm");
    // The braces around 743 make a list holding that one width, not a list of 743 entries, because
    // a braced list prefers the initializer-list constructor. Writing it with parentheses would
    // change the meaning.
    const QString body =
        table({743},
              {cell(QStringLiteral("Tableau1_A1"), width, paragraph(QStringLiteral("P9"), QStringLiteral("#auteur_nom# #auteur_prenom#"))),
               cell(QStringLiteral("Tableau1_A2"), width,
                    paragraph(QStringLiteral("P11"), QStringLiteral("né(e) le #auteur_naissance# a #auteur_lieunaissance# - mort") + nbsp
                                                        + QStringLiteral(": #auteur_mort#"))),
               cell(QStringLiteral("Tableau1_A2"), width,
                    paragraph(QStringLiteral("P10"), QStringLiteral("Nationalité") + nbsp + QStringLiteral(": #auteur_nationalite#")))})
        + empty_line(QStringLiteral("P4")) + paragraph(QStringLiteral("P5"), QStringLiteral("----------"))
        + empty_line(QStringLiteral("P6")) + empty_line(QStringLiteral("P3"));
    return document(classes, body);
}

// A page for one publisher: name, address, foundation and notes, in paragraphs without a table.
QString publisher_card()
{
    // P2 and P4 have the same properties, but P4 is used for the notes text alone, so the notes
    // can be restyled without touching the other lines.
    const QString classes = paragraph_class(QStringLiteral("P1"), QStringLiteral("16pt; text-align:center ! important; font-weight:bold"))
        + paragraph_class(QStringLiteral("P2"), QStringLiteral("12pt; text-align:left ! important"))
        + paragraph_class(QStringLiteral("P3"), QStringLiteral("12pt; text-align:left ! important; font-style:italic"))
        + paragraph_class(QStringLiteral("P4"), QStringLiteral("12pt; text-align:left ! important"))
        + paragraph_class(QStringLiteral("Standard"), QStringLiteral("12pt"));
    // Between postcode and town stand a space, a non-breaking space and another space. The middle
    // one keeps the outer two from collapsing, so the gap is three spaces wide.
    const QString body = paragraph(QStringLiteral("Standard"), QStringLiteral("Folian Tome"))
        + paragraph(QStringLiteral("Standard"), QStringLiteral("Fiches éditeurs")) + empty_line(QStringLiteral("Standard"))
        + empty_line(QStringLiteral("Standard")) + paragraph(QStringLiteral("P1"), QStringLiteral("#editeur_nom#"))
        + empty_line(QStringLiteral("P1")) + paragraph(QStringLiteral("P3"), QStringLiteral("#editeur_adresse1#"))
        + paragraph(QStringLiteral("P3"), QStringLiteral("#editeur_adresse2#"))
        + paragraph(QStringLiteral("P3"), QStringLiteral("#editeur_codepostal# ") + nbsp + QStringLiteral(" #editeur_ville#"))
        + empty_line(QStringLiteral("P2"))
        + paragraph(QStringLiteral("P2"), QStringLiteral("Maison fondée en #editeur_annee_fondation# par #editeur_fondateur#"))
        + empty_line(QStringLiteral("P2")) + paragraph(QStringLiteral("P2"), QStringLiteral("Notes") + nbsp + QLatin1Char(':'))
        + empty_line(QStringLiteral("P2")) + paragraph(QStringLiteral("P4"), QStringLiteral("#editeur_notes#"));
    return document(classes, body);
}

// One publisher as a framed table: name beside foundation year and country in the first row, the
// address across both columns in the second.
QString publisher_list()
{
    // The column widths, 10.299 + 6.712, make the table's 17.011cm, and the right margin of
    // -0.011cm brings the room it takes up back to 17cm. The three figures have to change
    // together.
    const QString classes = paragraph_class(QStringLiteral("P1"), QStringLiteral("12pt"))
        + paragraph_class(QStringLiteral("P2"), QStringLiteral("12pt; text-align:left ! important"))
        + paragraph_class(QStringLiteral("P3"), QStringLiteral("15pt; font-weight:bold"))
        + paragraph_class(QStringLiteral("P7"), QStringLiteral("12pt; text-align:center ! important"))
        + table_class(QStringLiteral("17.011cm"), QStringLiteral("margin-left:0cm; margin-right:-0.011cm; "))
        + cell_class(QStringLiteral("Tableau1_A1"), {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("bottom")})
        + cell_class(QStringLiteral("Tableau1_A2"), {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("bottom")})
        + cell_class(QStringLiteral("Tableau1_B1"), {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"), QStringLiteral("bottom")})
        + column_class(QStringLiteral("Tableau1_A"), QStringLiteral("10.299cm"))
        + column_class(QStringLiteral("Tableau1_B"), QStringLiteral("6.712cm"));
    // The second row is a single cell with a span of 2, so its class draws both left and right
    // sides. The first row needs two classes: A1 without a right side, then B1 with all four.
    const QString body =
        table({450, 293},
              {cell(QStringLiteral("Tableau1_A1"), QStringLiteral("10.299cm"), paragraph(QStringLiteral("P3"), QStringLiteral("#editeur_nom#")))
                   + cell(QStringLiteral("Tableau1_B1"), QStringLiteral("6.712cm"),
                          paragraph(QStringLiteral("P2"), QStringLiteral("Fondé en ") + nbsp + QStringLiteral("#editeur_annee_fondation#"))
                              + paragraph(QStringLiteral("P2"), QStringLiteral("Pays") + nbsp + QStringLiteral("d'origine:#editeur_pays#"))),
               cell(QStringLiteral("Tableau1_A2"), QStringLiteral("10.299cm"),
                    paragraph(QStringLiteral("P1"), QStringLiteral("#editeur_adresse1#"))
                        + paragraph(QStringLiteral("P1"), QStringLiteral("#editeur_adresse2#"))
                        + paragraph(QStringLiteral("P1"), QStringLiteral("#editeur_codepostal# ") + nbsp + QStringLiteral("#editeur_ville#")),
                    2)})
        + paragraph(QStringLiteral("P7"), QStringLiteral("----------"));
    return document(classes, body);
}

// One category as a framed table of a single row: number, name, reference and subcategory name,
// with a blank line after it.
QString category_list()
{
    // The first three cells use A1, which has no right side, since the left side of the next cell
    // draws that edge; D1 closes the row on the right. The widths 2.378 + 6.122 + 1.614 + 6.897
    // come to the 17.011cm of the table.
    const QString classes = paragraph_class(QStringLiteral("Standard"), QStringLiteral("12pt"))
        + paragraph_class(QStringLiteral("Table_20_Contents"), QStringLiteral("12pt"))
        + table_class(QStringLiteral("17.011cm"), QStringLiteral("margin-left:0cm; margin-right:-0.011cm; "))
        + cell_class(QStringLiteral("Tableau1_A1"), {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("bottom")})
        + cell_class(QStringLiteral("Tableau1_D1"), {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"), QStringLiteral("bottom")})
        + column_class(QStringLiteral("Tableau1_A"), QStringLiteral("2.378cm"))
        + column_class(QStringLiteral("Tableau1_B"), QStringLiteral("6.122cm"))
        + column_class(QStringLiteral("Tableau1_C"), QStringLiteral("1.614cm"))
        + column_class(QStringLiteral("Tableau1_D"), QStringLiteral("6.897cm"));
    // Has to stay the same text as the class name passed to paragraph_class above, which is
    // written out separately.
    const QString contents = QStringLiteral("Table_20_Contents");
    const QString body =
        table({104, 268, 71, 301},
              {cell(QStringLiteral("Tableau1_A1"), QStringLiteral("2.378cm"), paragraph(contents, QStringLiteral("#categorie_numero_categorie#")))
               + cell(QStringLiteral("Tableau1_A1"), QStringLiteral("6.122cm"), paragraph(contents, QStringLiteral("#categorie_nom_categorie#")))
               + cell(QStringLiteral("Tableau1_A1"), QStringLiteral("1.614cm"), paragraph(contents, QStringLiteral("#categorie_reference#")))
               + cell(QStringLiteral("Tableau1_D1"), QStringLiteral("6.897cm"),
                      paragraph(contents, QStringLiteral("#categorie_nom_sous_categorie#")))})
        + empty_line(QStringLiteral("Standard"));
    return document(classes, body);
}

} // namespace

// Gives the bare file name, without a folder; write_default_template puts the program folder in
// front.
QString default_template_file_name(DefaultTemplate which)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when one is added. A value outside the enumeration falls through to the empty string
    // below.
    switch (which) {
    case DefaultTemplate::book_card: return QStringLiteral("defautfiche.html");
    case DefaultTemplate::book_list: return QStringLiteral("defautliste.html");
    case DefaultTemplate::author_card: return QStringLiteral("defautficheauteur.html");
    case DefaultTemplate::author_list:
    case DefaultTemplate::publisher_list: return QStringLiteral("defautlisteauteur.html");
    case DefaultTemplate::publisher_card: return QStringLiteral("defautficheediteur.html");
    case DefaultTemplate::category_list: return QStringLiteral("defautlistecategorie.html");
    }
    return {};
}

// Builds the page anew on each call and touches no file, so it can also serve to get the text
// alone. A new enumerator needs a case here as well as in default_template_file_name, otherwise
// its text is empty.
QString default_template_text(DefaultTemplate which)
{
    switch (which) {
    case DefaultTemplate::book_card: return book_card();
    case DefaultTemplate::book_list: return book_list();
    case DefaultTemplate::author_card: return author_card();
    case DefaultTemplate::author_list: return author_list();
    case DefaultTemplate::publisher_card: return publisher_card();
    case DefaultTemplate::publisher_list: return publisher_list();
    case DefaultTemplate::category_list: return category_list();
    }
    return {};
}

// Asks for the save on each call, without first looking whether the file exists. The returned path
// says where the template belongs, not that the save succeeded, so a caller still has to handle a
// file it cannot open.
QString write_default_template(DefaultTemplate which)
{
    // Folder and name are joined with nothing between them, so program_folder() has to end with a
    // separator. The text saved next is encoded as UTF-8, as the page's own head declares; an "é"
    // becomes two bytes, and another encoding would garble the French labels.
    const QString path = program_folder() + default_template_file_name(which);
    // Not written, the template is missing or as it was (the same text): the print window says
    // when it cannot read it.
    static_cast<void>(save_whole_file(path, default_template_text(which).toUtf8()));
    return path;
}
