#pragma once

#include <QString>

// A small catalogue with known ids:
//  categories 10 ROMANS (1010 policier, 1011 aventure), 11 ESSAIS (1110 histoire)
//  places 1 Salon, 2 Bureau
//  authors 1 Hugo Victor, 2 Dumas Alexandre, 3 Maquet Auguste (co-author only), 4 Zola Émile
//  publishers 1 Gallimard, 2 Hachette, 3 Seuil (no book)
//  books 1 Les Misérables (Hugo, Gallimard), 2 Les Trois Mousquetaires (Dumas et Maquet, Hachette),
//        3 La Reine Margot (Dumas et Maquet, Gallimard), 4 L'Assommoir (Zola, Gallimard),
//        5 Notre-Dame de Paris (Hugo, Hachette)
void make_sample_base(const QString& path);

// The sample catalogue with 1,901 more books, damaged deep inside the books past the first row
// (a page overwritten), and without the program's indexes: a file that passes a look at each
// table's first row, where making the indexes would write most of the file again.
void make_deeply_damaged_base(const QString& path);
