/*
 * Supplies the program's version and the text of its update history, which start-up stores in the
 * application state. The history is kept as one list of lines for each version and joined into a
 * single string on request, so a new version needs only a new list at the end.
 */
#include "app/update_history.h"

#include <QStringList>

// The macro must expand to a plain string literal, since QStringLiteral builds its text at compile
// time and cannot take a variable.
QString program_version_text() { return QStringLiteral(FOLIAN_VERSION_TEXT); }

QString build_update_history()
{
    // Oldest version first; in each entry the heading comes first and its changes follow. The
    // order here is the order in the text.
    const QList<QStringList> entries = {
        {
            QStringLiteral("Version 1.00-A du 21 juillet 2013:"),
            QStringLiteral("-Toutes les options sont opérationnelles"),
        },
        {
            QStringLiteral("Version 1.03-A du 23 juillet 2013"),
            QStringLiteral("-Correctif sur la fiche impression"),
            QStringLiteral("-Modification des paramètres de démarrage"),
        },
        {
            QStringLiteral("Version 1.03-C du 30 juillet 2013"),
            QStringLiteral("-correctif de divers bugs pour une meilleure compatibilité MacOs X"),
            QStringLiteral("-Ajout de la fenêtre historique"),
        },
        {
            QStringLiteral("Version 1.04-D du 30 mars 2014"),
            QStringLiteral("- correctif de bugs"),
            QStringLiteral("-modification de l'interface"),
            QStringLiteral("-Fusion de l'interface Mac et PC"),
        },
        {
            QStringLiteral("Version 1.04-E du 5 octobre 2014"),
            QStringLiteral("- correctif de bugs, chargement de l'image de couverture"),
            QStringLiteral("- correctif de bugs, suppression du plusieurs livres à la suite"),
            QStringLiteral("- correctif de bugs,autre"),
        },
        {
            QStringLiteral("Version 1.05-A du 23 octobre 2014"),
            QStringLiteral("- Mise à jour de la base en version 2.00"),
            QStringLiteral("-Ajout de la gestion des prêts"),
            QStringLiteral("-Correctifs de bugs mineurs"),
        },
        {
            QStringLiteral("Version 1.05-B du 31 janvier 2015"),
            QStringLiteral("-Correction de la liste des mises à jour"),
            QStringLiteral("-Correction du bug de classement, si vous changer la catégorie d un livre, Folian recalcul désormais correctement sa référence."),
            QStringLiteral("- Correction de petit pb d'affichage sous windows"),
            QStringLiteral("- Gestion de plus de standard d'image"),
        },
    };
    QStringList joined;
    // Each entry becomes one string, with a CR between its lines and none after the last.
    for (const QStringList& lines : entries)
        joined << lines.join(QLatin1Char('\r'));
    // The separator goes only between entries: seven entries give six "----" lines, with none at
    // the start or end. Its own CRs put it on a line by itself, as in "...opérationnelles",
    // "----", "Version 1.03-A...".
    return joined.join(QStringLiteral("\r----\r"));
}
