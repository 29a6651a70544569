#!/usr/bin/env python3
"""Writes a small catalogue for trying the installed program: the program's own CREATE texts,
read from catalogue/schema.h, and a few books.
Usage: sample-base.py <schema.h> <new base file>"""
import re
import sqlite3
import sys

header = open(sys.argv[1], encoding="utf-8").read()
texts = {name: "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', body))
         for name, body in re.findall(r"constexpr char (\w+)\[\] =(.*?);", header, re.S)}
db = sqlite3.connect(sys.argv[2])
for name in ("create_auteur", "create_categories", "create_editeur", "create_rangement", "create_souscategorie",
             "create_livres", "create_donnees", "insert_version_2", "create_pret"):
    db.execute(texts[name])
db.executescript("""
INSERT INTO categories VALUES (10, 'ROMANS');
INSERT INTO souscategorie VALUES (1010, 'classiques', 10, 10);
INSERT INTO rangement VALUES (1, 'Salon');
INSERT INTO auteur (id, nom, prenom, naissance, nationalite) VALUES (1, 'Hugo', 'Victor', '26/02/1802', 'française');
INSERT INTO editeur (id, nomediteur, ville) VALUES (1, 'Gallimard', 'Paris');
INSERT INTO livres (id, titre, auteur, edition, sortie, isbn, resume, rangement, type, langue, categorie,
                    souscategorie, classement, coauteur)
VALUES (1, 'Les Misérables', 1, 1, 1862, '978-2-07-040850-4', 'Jean Valjean.', 1, 'Roman', 'français', 10, 1010, 1, 0);
""")
db.commit()
