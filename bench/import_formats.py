# Export files of the programs people leave, written from their documented column layouts,
# imported with the command line into fresh bases, every field compared with what was written.
# Usage: import_formats.py folian_binary work_folder   (prints a Markdown table)
import csv, io, os, sqlite3, subprocess, sys

def isbn13(core12):
    s = sum((1 if i % 2 == 0 else 3) * int(d) for i, d in enumerate(core12))
    return core12 + str((10 - s % 10) % 10)

# title, [(prenom, nom)...], publisher, year, series, number, pages, rating, review
BOOKS = [
 ("Les Fables", [("Jean de", "La Fontaine")], "Gallimard", 1991, "", "", 420, 5, "Relu l'été."),
 ("Le Procès-verbal", [("J. M. G.", "Le Clézio")], "Gallimard", 1963, "", "", 316, 4, ""),
 ("Rebecca", [("Daphne", "du Maurier")], "Albin Michel", 1938, "", "", 450, 4, "Manderley, encore."),
 ("L'Élu", [("Maxence", "Van der Meersch")], "Albin Michel", 1937, "", "", 300, 3, ""),
 ("Le Père Goriot", [("Honoré de", "Balzac")], "Le Livre de Poche", 1835, "", "", 380, 4, ""),
 ("Vers une architecture", [("", "Le Corbusier")], "Flammarion", 1923, "", "", 253, 3, ""),
 ("Anabase", [("", "Saint-John Perse")], "Gallimard", 1924, "", "", 90, 4, ""),
 ("Astérix le Gaulois", [("René", "Goscinny"), ("Albert", "Uderzo")], "Dargaud", 1961, "Astérix", "1", 48, 5, "Le premier."),
 ("La Quête d'Ewilan", [("Pierre", "Bottero")], "Rageot", 2003, "La Quête d'Ewilan", "1", 320, 4, ""),
 ("Les Thibault : La Belle Saison", [("Roger", "Martin du Gard")], "Gallimard", 1923, "Les Thibault", "5", 330, 4, ""),
 ("Le Petit Prince", [("Antoine de", "Saint-Exupéry")], "Gallimard", 1943, "", "", 96, 5, "\"Dessine-moi un mouton\", dit-il."),
 ("Bonjour tristesse", [("Françoise", "Sagan")], "Julliard", 1954, "", "", 188, 3, ""),
 ("L'Étranger", [("Albert", "Camus")], "Gallimard", 1942, "", "", 186, 5, ""),
 ("Mémoires d'Hadrien", [("Marguerite", "Yourcenar")], "Plon", 1951, "", "", 364, 5, ""),
 ("Les Misérables", [("Victor", "Hugo")], "Pocket", 1862, "", "", 1900, 5, "Long.\nTrès long."),
 ("Le Seigneur des anneaux", [("J. R. R.", "Tolkien")], "Christian Bourgois", 1954, "Le Seigneur des anneaux", "1", 700, 5, ""),
 ("Dune", [("Frank", "Herbert")], "Robert Laffont", 1965, "Dune", "1", 830, 4, ""),
 ("Fondation", [("Isaac", "Asimov")], "Denoël", 1951, "Fondation", "1", 280, 4, ""),
 ("Good Omens", [("Terry", "Pratchett"), ("Neil", "Gaiman")], "J'ai lu", 1990, "", "", 410, 4, ""),
 ("Le Comte de Monte-Cristo", [("Alexandre", "Dumas"), ("Auguste", "Maquet")], "Gallimard", 1844, "", "", 1500, 5, ""),
 ("Cent ans de solitude", [("Gabriel", "García Márquez")], "Seuil", 1967, "", "", 460, 5, ""),
 ("Le Nom de la rose", [("Umberto", "Eco")], "Grasset", 1980, "", "", 630, 4, ""),
 ("Harry Potter à l'école des sorciers", [("J. K.", "Rowling")], "Gallimard Jeunesse", 1997, "Harry Potter", "1", 308, 4, ""),
 ("Vingt mille lieues sous les mers", [("Jules", "Verne")], "Hetzel", 1870, "Voyages extraordinaires", "6", 500, 4, ""),
 ("L'Écume des jours", [("Boris", "Vian")], "Gallimard", 1947, "", "", 320, 4, "=SOMME(A1:A2)"),
 ("Le Grand Meaulnes", [("", "Alain-Fournier")], "Émile-Paul", 1913, "", "", 300, 4, ""),
 ("Germinal", [("Émile", "Zola")], "Charpentier", 1885, "Les Rougon-Macquart", "13", 590, 5, ""),
 ("La Peste", [("Albert", "Camus")], "Gallimard", 1947, "", "", 336, 4, ""),
 ("Tintin au Tibet", [("", "Hergé")], "Casterman", 1960, "Les Aventures de Tintin", "20", 62, 5, ""),
 ("Les Trois Mousquetaires", [("Alexandre", "Dumas"), ("Auguste", "Maquet"), ("Paul", "Lacroix")], "Gallimard", 1844, "", "", 880, 4, ""),
]
for i, b in enumerate(BOOKS):
    BOOKS[i] = b + (isbn13("978207%06d" % (i * 37 + 11)),)

def full(p):  # "Prénom Nom"
    return (p[0] + " " + p[1]).strip()
def lf(p):
    return p[1] + (", " + p[0] if p[0] else "")

def write(name, header, rows, sep=",", quote_all=False, encoding="utf-8", bom=False, quoting=True, crlf=False):
    path = os.path.join(sys.argv[2], name)
    out = io.StringIO()
    if quoting:
        w = csv.writer(out, delimiter=sep, quoting=csv.QUOTE_ALL if quote_all else csv.QUOTE_MINIMAL, lineterminator="\r\n" if crlf else "\n")
        w.writerow(header)
        for r in rows:
            w.writerow(r)
    else:
        out.write(sep.join(header) + "\n")
        for r in rows:
            out.write(sep.join(str(c).replace("\n", " ").replace("\t", " ") for c in r) + "\n")
    data = out.getvalue().encode(encoding)
    if bom:
        data = b"\xef\xbb\xbf" + data
    open(path, "wb").write(data)
    return path

files = {}
GR24 = "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies".split(",")
def gr_title(b):
    return b[0] + (" (%s, #%s)" % (b[4], b[5]) if b[4] else "")
def gr_row(i, b):
    return [str(1000 + i), gr_title(b), full(b[1][0]), lf(b[1][0]), ", ".join(full(p) for p in b[1][1:]),
            '="%s"' % "", '="%s"' % b[9], str(b[7]), "4.1", b[2], "Poche", str(b[6]), str(b[3]), str(b[3]), "", "2024/01/02", "", "", "read",
            b[8].replace("\n", "<br/>"), "", "", "1", "0"]
files["Goodreads (24 colonnes)"] = write("goodreads24.csv", GR24, [gr_row(i, b) for i, b in enumerate(BOOKS)])
GR31 = GR24[:21] + ["Private Notes", "Read Count", "Recommended For", "Recommended By", "Owned Copies", "Original Purchase Date", "Original Purchase Location", "Condition", "Condition Description", "BCID"]
files["Goodreads (31 colonnes)"] = write("goodreads31.csv", GR31, [gr_row(i, b)[:21] + ["", "1", "", "", "0", "", "", "", "", ""] for i, b in enumerate(BOOKS)])

LT = ["Book Id","Title","Sort Character","Primary Author","Primary Author Role","Secondary Author","Secondary Author Roles","Publication","Date","Review","Rating","Comment","Private Comment","Summary","Media","Physical Description","Weight","Height","Thickness","Length","Dimensions","Page Count","LCCN","Acquired","Date Started","Date Read","Barcode","BCID","Tags","Collections","Languages","Original Languages","LC Classification","ISBN","ISBNs","Subjects","Dewey Decimal","Dewey Wording","Other Call Number","Copies","Source","Entry Date","From Where","OCLC","Work id","Lending Patron","Lending Status","Lending Start","Lending End"]
def lt_row(i, b, tab=False):
    second = b[1][1] if len(b[1]) > 1 else None
    pub = "%s (%d), Edition: Poche, %d pages" % (b[2], b[3], b[6])
    return [str(2000 + i), b[0], "1", lf(b[1][0]), "", lf(second) if second else "", "", pub, str(b[3]), ('"' if tab and i == 10 else "") + b[8], str(b[7]), "", "", "", "Livre papier", "", "", "", "", "", "", str(b[6]), "", "", "", "", "", "", "", "Your library", "French", "", "", "[%s]" % b[9], b[9], "", "", "", "", "1", "", "2024-01-02", "", "", "", "", "", "", ""]
files["LibraryThing (CSV)"] = write("librarything.csv", LT, [lt_row(i, b) for i, b in enumerate(BOOKS)], quote_all=True)
files["LibraryThing (tabulé)"] = write("librarything.tsv", LT, [lt_row(i, b, True) for i, b in enumerate(BOOKS)], sep="\t", quoting=False)

LIBIB_OLD = "item_type,title,creators,first_name,last_name,ean_isbn13,upc_isbn10,description,publisher,publish_date,group,tags,notes,price,length,number_of_discs,number_of_players,age_group,ensemble,aspect_ratio,esrb,rating,review,review_date,status,began,completed,added,copies".split(",")
def libib_row(i, b):
    return ["book", b[0], ", ".join(full(p) for p in b[1]), b[1][0][0], b[1][0][1], b[9], "", "", b[2], "%d-01-01" % b[3], "", "", b[8], "", str(b[6]), "", "", "", "", "", "", str(b[7]), "", "", "Completed", "", "", "2024-01-02", "1"]
rows = [libib_row(i, b) for i, b in enumerate(BOOKS)]
rows.append(["movie", "Le Mépris", "Jean-Luc Godard", "", "", "3333333333333", "", "", "Studio", "1963-01-01", "", "", "", "", "", "1", "", "", "", "", "", "", "", "", "", "", "", "2024-01-02", "1"])
files["Libib (ancien)"] = write("libib_old.csv", LIBIB_OLD, rows)
LIBIB_NEW = ["Item Type","Title","Creators","First Name","Last Name","EAN/ISBN13","UPC/ISBN10","Description","Publisher","Publish Date","Group","Tags","Notes","Price","Length","Number of Discs","Number of Players","Age Group","Ensemble","Aspect Ratio","ESRB","Rating","Review","Review Date","Status","Began","Completed","Added","Copies"]
files["Libib (nouveau)"] = write("libib_new.csv", LIBIB_NEW, rows)

CAL_CLI = "author_sort,authors,comments,cover,formats,id,identifiers,isbn,languages,library_name,pubdate,publisher,rating,series,series_index,size,tags,timestamp,title,title_sort,uuid".split(",")
def cal_row(i, b):
    return [" & ".join(lf(p) for p in b[1]), " & ".join(full(p) for p in b[1]), "<div><p>%s</p></div>" % b[8] if b[8] else "", "", "", str(i + 1), "isbn:" + b[9], b[9], "fra", "Bibliothèque", "%d-06-01T00:00:00+00:00" % b[3], b[2], str(b[7] * 2), b[4], (b[5] + ".0") if b[5] else "1.0", "0", "", "2024-01-02T10:00:00+00:00", b[0], b[0], "uuid-%d" % i]
files["Calibre (calibredb catalog)"] = write("calibre_cli.csv", CAL_CLI, [cal_row(i, b) for i, b in enumerate(BOOKS)], bom=True)
order = ["title", "authors", "author_sort", "publisher", "pubdate", "isbn", "series", "series_index", "rating", "comments", "languages", "tags", "id", "uuid"]
files["Calibre (fenêtre)"] = write("calibre_gui.csv", order, [[dict(zip(CAL_CLI, cal_row(i, b)))[k] for k in order] for i, b in enumerate(BOOKS)], bom=True)

BB = ["Title","Original Title","Subtitle","Series","Volume","Author","Author (Last, First)","Illustrator","Narrator","Translator","Photographer","Editor","Publisher","Place of Publication","Date Published","Year Published","Original Date Published","Original Year Published","Edition","Genre","Summary","Guided Reading Level","Lexile Measure","Lexile Code","Grade Level Equivalent","Developmental Reading Assessment","Interest Level","Age","Reading Level","Category","Tags","Format","Number of Pages","Price","Condition","ISBN","UPC","EAN","Google VolumeID","Date Added","Loaned To","Date Loaned","Date Returned","Status","Rating","Reading Start","Reading End","Notes","Uploaded Image URL","Exclude from Wish List"]
def bb_row(i, b):
    r = dict.fromkeys(BB, "")
    r.update({"Title": b[0], "Series": b[4], "Volume": b[5], "Author": ", ".join(full(p) for p in b[1]) if len(b[1]) < 3 else full(b[1][0]),
              "Author (Last, First)": "; ".join(lf(p) for p in b[1]), "Publisher": b[2], "Year Published": str(b[3]), "Date Published": "%d-03-01" % b[3],
              "Number of Pages": str(b[6]), "ISBN": b[9], "Rating": str(b[7]), "Notes": b[8], "Format": "Paperback", "Date Added": "2024-01-02"})
    return [r[k] for k in BB]
files["BookBuddy"] = write("bookbuddy.csv", BB, [bb_row(i, b) for i, b in enumerate(BOOKS)])

FR_SITE = ["Titre", "Auteur(s)", "ISBN", "Éditeur", "Date de publication", "Statut", "Note", "Date de lecture", "Nombre de pages"]
def fr_row(i, b):
    return [b[0], " et ".join(full(p) for p in b[1]), b[9], b[2], "%02d/03/%d" % (1 + i % 27, b[3]), "Lu", "%d/5" % b[7], "02/01/2024", str(b[6])]
files["Site de lecture français"] = write("site_fr.csv", FR_SITE, [fr_row(i, b) for i, b in enumerate(BOOKS)], sep=";", bom=True)

SHEET_FR = ["Titre", "Auteur", "Co-auteur", "Éditeur", "Année", "ISBN", "Série", "Tome", "Notes"]
def sheet_fr_row(i, b):
    return [b[0], lf(b[1][0]), lf(b[1][1]) if len(b[1]) > 1 else "", b[2], str(b[3]), b[9][:3] + "-" + b[9][3:4] + "-" + b[9][4:7] + "-" + b[9][7:12] + "-" + b[9][12], b[4], b[5], b[8]]
sheet = write("tableur_fr.csv", SHEET_FR, [sheet_fr_row(i, b) for i, b in enumerate(BOOKS)], sep=";", crlf=True)
# One line typed on Windows in the middle of a UTF-8 file.
data = open(sheet, "rb").read().split(b"\r\n")
data[5] = data[5].decode("utf-8").encode("cp1252")
open(sheet, "wb").write(b"\r\n".join(data))
files["Tableur français (point-virgule, une ligne Windows-1252)"] = sheet
SHEET_EN = ["Title", "Author", "Publisher", "Year", "ISBN", "Pages", "Notes"]
files["Tableur anglais"] = write("sheet_en.csv", SHEET_EN, [[b[0], full(b[1][0]) + (" & " + " & ".join(full(p) for p in b[1][1:]) if len(b[1]) > 1 else ""), b[2], str(b[3]), b[9], str(b[6]), b[8]] for b in BOOKS])

# Import each into a fresh base and compare.
binary = sys.argv[1]
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
print("### Import of the files of other programs")
print()
print("| Format | Rows | Imported | Refused | Fields checked | Wrong |")
print("|---|---:|---:|---:|---:|---:|")
wrong_list = []
for label, path in files.items():
    base = path + ".mir"
    if os.path.exists(base):
        os.remove(base)
    r = subprocess.run([binary, "--base", base, "--import", path], env=env, capture_output=True, text=True)
    refused = r.stderr.count("refusée")
    db = sqlite3.connect(base)
    got = {}
    for row in db.execute("SELECT livres.titre, a.nom, a.prenom, coalesce(c.nom,''), coalesce(c.prenom,''), e.nomediteur, livres.sortie, livres.isbn, livres.note FROM livres JOIN auteur a ON a.id=livres.auteur LEFT JOIN auteur c ON c.id=livres.coauteur JOIN editeur e ON e.id=livres.edition"):
        got[row[0].upper()] = row  # titles are stored in capitals, as the entry window writes them
    checked = wrong = 0
    for b in BOOKS:
        g = got.get(b[0].upper())
        checked += 1
        if g is None:
            wrong += 1; wrong_list.append((label, b[0], "absent")); continue
        expect = [("nom", g[1], b[1][0][1]), ("prénom", g[2], b[1][0][0]), ("éditeur", g[5], b[2]), ("année", str(g[6]), str(b[3]) if b[3] <= 2026 else ""),
                  ("isbn", "".join(ch for ch in g[7] if ch.isdigit()), b[9])]
        if len(b[1]) > 1:
            expect += [("co-auteur", g[3], b[1][1][1]), ("co-prénom", g[4], b[1][1][0])]
        if b[4] and not label.startswith(("LibraryThing", "Libib", "Site", "Tableur anglais")):
            expect.append(("série", ("Série : %s, %s" % (b[4], b[5])) in (g[8] or ""), True))
        for name, a, e in expect:
            checked += 1
            if a != e:
                wrong += 1
                wrong_list.append((label, b[0], "%s: %r attendu %r" % (name, a, e)))
    print(f"| {label} | {len(BOOKS) + (1 if 'libib' in path else 0)} | {len(got)} | {refused} | {checked} | {wrong} |")
if wrong_list:
    print()
    print("Fields that differ (a name written only as \"Prénom Nom\" is cut by the French rules, which cannot know")
    print("a compound surname or a pen name of two words):")
    print()
for label, title, what in wrong_list:
    print(f"- {label}, {title}: {what}")
